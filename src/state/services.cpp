/*
 * Ends the playback of a voice message and answers two lookups in the settings: a room's
 * notification level and a game's label by executable name. The lookups change nothing and fall
 * back to 0 or an empty text.
 */
#include "state/services.h"

#include <mutex>

#include "audio/voice_engine.h"
#include "state/app_state.h"
#include "state/settings.h"
#include "base/json_access.h"
#include "base/text_trim.h"
#include "base/utf8.h"

void stop_voice_message(AppState& app) {
  app.awaited_voice_message.clear();
  app.voice_decode.reset();
  app.sound_output.reset();
  if (!app.voice_engine) return;
  // The clip slot belongs to the shared engine, so it is emptied under the engine's lock; without
  // an engine there is no slot to empty.
  std::lock_guard held(app.voice_engine->lock);
  app.voice_engine->clip.reset();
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
  // The first matching entry ends the search, even when its label is empty.
  for (const auto& game : games)
    if (game.is_object() && json_str(game, "exe") == exe)
      return std::string(utf8_first_chars(trim_white_space(json_str(game, "label")), 40));
  return {};
}
