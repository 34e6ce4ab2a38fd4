#include "state/services.h"

#include "state/app_state.h"
#include "state/settings.h"
#include "base/json_access.h"

namespace {
// Cuts a UTF-8 text after `limit` code points.
std::string first_code_points(std::string_view text, std::size_t limit) {
  std::size_t count = 0, i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == limit) break;
      ++count;
    }
  }
  return std::string(text.substr(0, i));
}
}  // namespace

int room_notify_level(const AppState& app, std::int64_t room) {
  const auto& levels = json_at(app.settings, "notifications");
  return static_cast<int>(json_i64_clamped(levels, per_user_key(app.own_uid, room), 0, 0, 2));
}

std::string match_game_process(const nlohmann::json& settings, const std::string& exe) {
  const auto& games = json_at(settings, "games");
  if (exe.empty()) return {};
  if (!games.is_array()) return {};
  for (const auto& game : games)
    if (game.is_object() && json_str(game, "exe") == exe) return first_code_points(json_str(game, "label"), 40);
  return {};
}
