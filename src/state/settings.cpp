/*
 * Loads and stores the settings document and reads single values from it. Loading goes from file
 * to bytes to a JSON object, and saving turns the whole document into text before the file is
 * replaced. The value readers work on the document in memory and bring missing or out-of-range
 * numbers to a default or a limit.
 */
#include "state/settings.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "state/app_state.h"
#include "platform/app_data.h"
#include "platform/local_files.h"
#include "base/json_access.h"
#include "base/json_parse.h"
#include "base/text_trim.h"
#include "base/utf8.h"

std::filesystem::path settings_path() { return app_data_folder() / "settings.json"; }

nlohmann::json parse_settings_document(std::string_view bytes) {
  std::optional<nlohmann::json> parsed = parse_json_bounded(bytes);
  if (!parsed || !parsed->is_object()) return nlohmann::json::object();
  return std::move(*parsed);
}

nlohmann::json read_settings_file(const std::filesystem::path& path) {
  LocalRead read = read_small_file(path, SETTINGS_FILE_MAX_BYTES);
  if (read.status != LocalReadStatus::read) return nlohmann::json::object();
  return parse_settings_document(read.bytes);
}

std::string serialize_settings(const nlohmann::json& settings) {
  // With the replace handler, invalid UTF-8 in a value becomes a replacement character; the
  // default handler would throw and the save would fail.
  return settings.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool write_settings_file(const std::filesystem::path& path, const nlohmann::json& settings) {
  return write_file_atomically(path, serialize_settings(settings));
}

void save_settings(AppState& app) { write_settings_file(settings_path(), app.settings); }

int buffer_frames_setting(const nlohmann::json& settings) {
  auto ms = json_as_i64(json_at(settings, "buffer"));
  if (!ms) return 2;
  // The division rounds down before the limits apply: 70 ms gives 3 frames, 10 ms gives 0 and is
  // raised to 1, 500 ms gives 25 and is cut to 5. Clamping before the cast keeps huge values from
  // overflowing int.
  return static_cast<int>(std::clamp<std::int64_t>(*ms / 20, 1, 5));
}

int lead_frames_setting(const nlohmann::json& settings) {
  std::int64_t ms = json_i64_clamped(settings, "lead", 120, 0, 120);
  // Multiplying by 103/2048 equals a whole division by 20 within 0..120: 19 gives 0, 20 gives 1,
  // 120 gives 6. It drifts for larger values (179 would give 9, not 8), so the clamp must come
  // first.
  return static_cast<int>(ms * 103 / 2048);
}

// The dash keeps pairs apart that would otherwise run together: 1 and 23 give "1-23", 12 and 3
// give "12-3".
std::string per_user_key(std::int64_t own_uid, std::int64_t room) {
  return std::to_string(own_uid) + "-" + std::to_string(room);
}

int room_notify_level(const AppState& app, std::int64_t room) {
  const auto level = json_as_i64(json_at(json_at(app.settings, "notifications"), per_user_key(app.own_uid, room)));
  // A number outside the three levels is no level at all: every message.
  return level && *level >= 0 && *level <= 2 ? static_cast<int>(*level) : 0;
}

std::string match_game_process(const nlohmann::json& settings, const std::string& exe) {
  const auto& games = json_at(settings, "games");
  if (exe.empty()) return {};
  if (!games.is_array()) return {};
  // The label is trimmed before it is cut, so leading spaces do not use up the 40 characters.
  for (const auto& game : games)
    if (game.is_object() && json_str(game, "exe") == exe)
      return std::string(utf8_first_chars(trim_white_space(json_str(game, "label")), 40));
  return {};
}

bool find_game_entry_by_exe(const nlohmann::json& games, std::string_view exe) {
  if (!games.is_array()) return false;
  for (const nlohmann::json& entry : games) {
    const nlohmann::json& value = json_at(entry, "exe");
    if (value.is_string() ? value.get_ref<const std::string&>() == exe : exe.empty()) return true;
  }
  return false;
}
