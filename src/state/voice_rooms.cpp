/*
 * Answers voice room questions from the presence, the room records and the voice engine. For the
 * own user, note_own_voice stores the time of the last loud level and speaking_in_call reads it
 * back, so the hold works only if the former is called regularly during a call.
 */
#include "state/voice_rooms.h"

#include "admin/permissions.h"
#include "base/json_access.h"
#include "state/app_state.h"

std::vector<const nlohmann::json*> collect_voice_members(const nlohmann::json& people, std::int64_t room) {
  std::vector<const nlohmann::json*> out;
  if (people.is_array())
    for (const nlohmann::json& p : people)
      if (json_i64(p, "voice") == room) out.push_back(&p);
  return out;
}

bool is_joinable_voice_room(const nlohmann::json& room, std::int64_t space) {
  if (json_i64(room, "gid") != space) return false;
  if (json_i64(room, "voice") != 1) return false;
  const auto perms = read_permissions(room);
  // Without readable permissions the room counts as joinable; otherwise the connect bit decides.
  return !perms || (*perms & PERM_CONNECT) != 0;
}

bool speaking_in_call(const AppState& app, std::int64_t user) {
  if (app.call_room == 0 || !app.voice_engine) return false;
  if (user == app.own_uid) {
    // The comparison is strict: level 30 is quiet, 31 speaks. Below that, a loud moment noted 279
    // ms ago still counts and one 280 ms ago does not.
    if (app.voice_engine->output_level.load(std::memory_order_relaxed) > OWN_SPEAKING_LEVEL) return true;
    return app.own_voice_heard && app.now() - *app.own_voice_heard < OWN_SPEAKING_HOLD;
  }
  return is_speaking(*app.voice_engine, user);
}

void note_own_voice(AppState& app) {
  if (app.call_room == 0 || !app.voice_engine) return;
  if (app.voice_engine->output_level.load(std::memory_order_relaxed) > OWN_SPEAKING_LEVEL)
    app.own_voice_heard = app.now();
}
