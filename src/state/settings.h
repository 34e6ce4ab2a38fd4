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
