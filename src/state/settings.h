// The settings document: settings.json in the app-data folder, one JSON
// object read once at start and written back whole after every change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct AppState;

std::filesystem::path settings_path();

// A missing or unreadable file, invalid or over-deep JSON or anything but an
// object gives an empty object; the file is left as it is until the next save.
nlohmann::json parse_settings_document(std::string_view bytes);
nlohmann::json read_settings_file(const std::filesystem::path& path);

// Compact, keys in byte order, no line end.
std::string serialize_settings(const nlohmann::json& settings);

// Writes the whole document. It goes to a temporary file in the same folder
// that is then renamed over settings.json, so a crash mid-write leaves the
// previous file intact. Failures are silent; memory stays authoritative.
void save_settings(AppState& app);
bool write_settings_file(const std::filesystem::path& path, const nlohmann::json& settings);

// "buffer" in milliseconds as whole 20 ms playback frames, 1..5 (2 when unset).
int buffer_frames_setting(const nlohmann::json& settings);
// "lead" in milliseconds as whole 20 ms frames, 0..6.
int lead_frames_setting(const nlohmann::json& settings);

// Per-account keys of "favorites" and "notifications": "{own uid}-{room}".
std::string per_user_key(std::int64_t own_uid, std::int64_t room);

// The per-room notification level: 0 all messages, 1 mentions and replies,
// 2 nothing; from the settings' "notifications" under "{own uid}-{room}".
// Anything but one of the three integers reads as 0.
int room_notify_level(const AppState& app, std::int64_t room);
// The "label" of the first entry of the setting "games" whose "exe" is `exe`
// exactly, without surrounding white space, at most 40 characters; empty
// when none.
std::string match_game_process(const nlohmann::json& settings, const std::string& exe);
// Whether an entry of the settings' "games" has exactly this "exe" (byte for
// byte); an entry whose "exe" is not a text matches only the empty name.
bool find_game_entry_by_exe(const nlohmann::json& games, std::string_view exe);
