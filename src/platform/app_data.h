// Where the client keeps its local files, and whole-file replacement.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The base folder for per-user data: LOCALAPPDATA when set, else
// $XDG_DATA_HOME, else ~/.local/share. Empty when none of them is known.
std::filesystem::path local_app_data_base();

// Where the client keeps what it can build again (the font atlas):
// "$XDG_CACHE_HOME/kestrune", else "~/.cache/kestrune"; empty when neither is known.
std::filesystem::path cache_folder();
// The client's own folder, "<base>/Kestrune2" (relative when the base is empty).
std::filesystem::path app_data_folder();

// Moves `from` onto `to`, replacing it in one step; false on failure.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` to a temporary file beside `target` and moves it into place,
// so a reader or a crash never sees a half-written file.
bool write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// Creates `path` only when no file of that name exists, writes the bytes and
// closes it; false on any failure.
bool write_new_file(const std::filesystem::path& path, std::string_view bytes);

// The size of a regular file that this process can open for reading; none
// for a missing or unreadable file and for anything else (a folder, a pipe,
// a device), which it never blocks on.
std::optional<std::uint64_t> readable_file_size(const std::filesystem::path& path);

int current_process_id();
