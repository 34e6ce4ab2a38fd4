/*
 * Builds the JSON objects the client sends and reads the ones it receives. A builder hands its
 * keys to the local helper req, which makes the object and writes the type under "t"; a few then
 * add further keys, some copied from an editor's data. dump_compact turns such an object into
 * text, while parse_server_message and message_type serve the opposite direction. Nothing is kept
 * between calls, so they can come in any order. Several builders share one type and differ only in
 * the keys they include.
 */
#include "net/protocol.h"

#include <algorithm>

#include "base/json_access.h"
#include "base/json_parse.h"

std::string dump_compact(const Json& value) {
  // An indent of -1 gives one line without spaces, and false leaves non-ASCII text as UTF-8. With
  // the library's default error handler, a broken byte sequence in a user's text would throw here.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Only the number of values is set here; the other limits keep the defaults of JsonReadLimits.
std::optional<Json> parse_server_message(std::string_view text) {
  JsonReadLimits limits;
  limits.max_values = MAX_SERVER_MESSAGE_VALUES;
  return parse_json_bounded(text, limits);
}

// The result is a view and owns no text, so the message should stay alive and unchanged while it
// is used.
std::string_view message_type(const Json& message) { return json_str(message, "t"); }

// Reads the settings with the same bounded parser as server messages. A stored 7 comes back as 3
// and -1 as 0; only text that fails to parse gives no value.
std::optional<std::int64_t> availability_mode(std::string_view settings_text) {
  auto settings = parse_server_message(settings_text);
  if (!settings) return std::nullopt;
  return std::clamp<std::int64_t>(json_i64(*settings, "availability"), 0, 3);
}

// Takes the keys by value, so the caller's object stays as it was. "t" is written last and
// replaces one already among the keys.
Json make_request(std::string_view type, Json keys) {
  // Indexing an array or a number with a text key would throw, so anything but an object is
  // swapped for an empty one, and its content is dropped.
  if (!keys.is_object()) keys = Json::object();
  keys["t"] = std::string(type);
  return keys;
}

namespace {
// Collects the pairs into an object and adds the type last, so "t" always holds `type`. For
// example, type "typing" with room 7 becomes {"room":7,"t":"typing"}, and an empty list leaves
// just "t". Elements of an initializer list are const, so the values are copied. If a key is
// listed twice, the later value stays.
Json req(std::string_view type, std::initializer_list<std::pair<const char*, Json>> keys) {
  Json out = Json::object();
  for (auto& [k, v] : keys) out[k] = v;
  out["t"] = std::string(type);
  return out;
}
}  // namespace

// ---- Session and account ----
Json resume_request(const std::string& token, std::int64_t mode) {
  // The mode goes out as given; the clamping to 0..3 happens in availability_mode, not here.
  return req("resume", {{"token", token}, {"mode", mode}});
}
Json login_request(const std::string& login, const std::string& password, const std::string& name,
                   const std::string& otp) {
  return req("login", {{"login", login}, {"password", password}, {"name", name}, {"otp", otp}});
}
Json register_request(const std::string& login, const std::string& password, const std::string& name,
                      const std::string& otp) {
  return req("register", {{"login", login}, {"password", password}, {"name", name}, {"otp", otp}});
}
Json recover_request(const std::string& login, const std::string& new_password, const std::string& otp,
                     const std::string& recovery_key) {
  // The new password travels under "password", the key login uses for the current one.
  return req("recover", {{"login", login}, {"password", new_password}, {"otp", otp}, {"recovery", recovery_key}});
}
Json logout_request() { return req("logout", {}); }
Json ping_request() { return req("ping", {}); }
Json password_request(const std::string& old_password, const std::string& new_password, const std::string& otp) {
  return req("password", {{"old", old_password}, {"new", new_password}, {"otp", otp}});
}
Json availability_request(std::int64_t mode) {
  // Clamped to the same range as availability_mode, so 5 is sent as 3.
  return req("availability", {{"mode", std::clamp<std::int64_t>(mode, 0, 3)}});
}
Json factor_request(std::string_view type, const std::string& password, const std::string& otp) {
  return req(type, {{"password", password}, {"otp", otp}});
}
Json factor_confirm_request(const std::string& otp) { return req("factor_confirm", {{"otp", otp}}); }
Json activity_request(const std::string& label) { return req("activity", {{"label", label}}); }
Json art_request(const std::vector<std::string>& keys) {
  // Starts as an array because a default Json is null; with no keys the request then carries []
  // and not null.
  Json list = Json::array();
  // Stops at whichever ends first, the list or the limit. Of 30 keys, indexes 0 to 11 go out and
  // the caller still holds the other 18.
  for (std::size_t i = 0; i < keys.size() && i < ART_KEYS_PER_REQUEST; ++i) list.push_back(keys[i]);
  return req("art", {{"keys", std::move(list)}});
}

// ---- Messages and rooms ----
Json history_request(Id room) { return req("history", {{"room", room}}); }
// Same type as history_request, with two more ids. All three parameters are plain integers, so
// swapped arguments would compile unnoticed.
Json history_before_request(Id room, Id id, Id before) {
  return req("history", {{"room", room}, {"id", id}, {"before", before}});
}
Json thread_request(Id room, Id root) { return req("thread", {{"room", room}, {"id", root}}); }
Json thread_before_request(Id room, Id root, Id before) {
  // "id" is the root of the thread here, while the position to page from goes in "before".
  return req("thread", {{"room", room}, {"id", root}, {"before", before}});
}
Json pins_request(Id room) { return req("pins", {{"room", room}}); }
Json locate_request(Id room, Id message) { return req("locate", {{"room", room}, {"id", message}}); }
Json find_posts_request(Id room, bool all, const std::string& query, Id before) {
  return req("find_posts", {{"room", room}, {"all", all}, {"query", query}, {"before", before}});
}
Json read_request(Id room) { return req("read", {{"room", room}}); }
Json read_all_request(Id space) { return req("read_all", {{"space", space}}); }
Json typing_request(Id room) { return req("typing", {{"room", room}}); }
// One of six builders of the "send" type. They are told apart by their extra keys, so adding or
// dropping a key in one can make it look like another.
Json send_request_message(Id room, const std::string& body, Id reply) {
  return req("send", {{"room", room}, {"body", body}, {"reply", reply}, {"id", 0}});
}
Json send_quick_message(Id room, const std::string& body, Id reply) {
  return req("send", {{"room", room}, {"body", body}, {"reply", reply}});
}
// The body is the name between colons, so "wave" is sent as ":wave:"; the picture's key goes
// separately in "emote".
Json send_emote_message(Id room, const std::string& emote_name, const std::string& image_key, bool large, Id reply) {
  return req(
      "send",
      {{"room", room}, {"body", ":" + emote_name + ":"}, {"large", large}, {"emote", image_key}, {"reply", reply}});
}
Json send_poll_message(Id room, const std::string& body, const std::vector<std::string>& choices, Id reply) {
  // The vector becomes a JSON array in the same order, and an empty one becomes [].
  return req("send", {{"room", room}, {"body", body}, {"choices", choices}, {"reply", reply}});
}
Json send_file_message(Id room, const std::string& body, const std::string& file, Id reply) {
  return req("send", {{"room", room}, {"body", body}, {"file", file}, {"reply", reply}});
}
Json send_voice_note_message(Id room, const std::string& file, Id reply) {
  // Has no "body" key at all, unlike the other "send" builders.
  return req("send", {{"room", room}, {"file", file}, {"reply", reply}});
}
// The reply comes before the message in the parameters, and both are the same integer type. The
// message being edited must be the last argument, as it becomes "id".
Json edit_request(Id room, const std::string& body, Id reply, Id message) {
  return req("edit", {{"room", room}, {"body", body}, {"reply", reply}, {"id", message}});
}
Json message_action_request(std::string_view type, Id room, Id message) {
  return req(type, {{"room", room}, {"id", message}});
}
Json vote_request(Id room, Id message, std::int64_t choice) {
  return req("vote", {{"room", room}, {"id", message}, {"choice", choice}});
}
Json react_request(Id room, Id message, const std::string& emoji) {
  return req("react", {{"room", room}, {"id", message}, {"emoji", emoji}});
}
// "remove" appears only when it is true. Saving leaves the key out, whereas role_pick_request and
// assign_request send it as false.
Json save_post_request(Id message, bool remove) {
  Json out = req("save_post", {{"id", message}});
  if (remove) out["remove"] = true;
  return out;
}
Json saved_request() { return req("saved", {}); }
Json bot_button_request(const Json& message, Id room, const Json& action) {
  return req("bot_button", {{"id", message}, {"room", room}, {"action", action}});
}

// ---- Conversations and friends ----
Json dm_request(Id user) { return req("dm", {{"user", user}}); }
Json group_request(const std::vector<Id>& users, const std::string& name) {
  return req("group", {{"users", users}, {"name", name}});
}
Json group_name_request(Id space, const std::string& name) {
  return req("group_name", {{"space", space}, {"name", name}});
}
Json group_add_request(Id space, Id user) { return req("group_add", {{"space", space}, {"user", user}}); }
Json group_leave_request(Id space) { return req("group_leave", {{"space", space}}); }
Json group_remove_request(Id space, Id user) { return req("group_remove", {{"space", space}, {"user", user}}); }
Json friend_by_login_request(const std::string& login) { return req("friend", {{"login", login}}); }
// Shares its type with friend_by_login_request but always carries both keys, even when the login
// is empty.
Json friend_request(Id user, const std::string& login) { return req("friend", {{"user", user}, {"login", login}}); }
Json person_request(std::string_view type, Id user) { return req(type, {{"user", user}}); }
// Like person_request with the type "remove", plus the login.
Json remove_friend_request(Id user, const std::string& login) {
  return req("remove", {{"user", user}, {"login", login}});
}

// ---- Voice, calls and streams ----
Json join_voice_request(Id room, bool mute, bool deaf, bool video) {
  return req("voice", {{"room", room}, {"mute", mute}, {"deaf", deaf}, {"ring", true}, {"video", video}});
}
// Sends the whole set of flags and not just a change. A flag the caller leaves at its default goes
// out as false, so fill in the full current state. The "voice" type is shared with
// join_voice_request, which alone adds "ring" and "video".
Json voice_state_request(Id room, const VoiceStateFlags& f) {
  return req("voice", {{"room", room},
                       {"mute", f.mute},
                       {"deaf", f.deaf},
                       {"camera", f.camera},
                       {"share", f.share},
                       {"paused", f.paused},
                       {"quiet", f.quiet}});
}
Json decline_call_request(const std::string& call, Id user, Id room) {
  return req("decline_call", {{"call", call}, {"user", user}, {"room", room}});
}
Json call_reaction_request(Id room, const std::string& emoji) {
  return req("call_reaction", {{"room", room}, {"emoji", emoji}});
}
// The list is taken by value, so sorting does not disturb the caller's order. Ids 9, 3, 9, 5 go
// out as 3, 5, 9, and an empty list as [].
Json cameras_request(std::vector<Id> users) {
  std::sort(users.begin(), users.end());
  // unique only removes equal neighbours, which is why the sort has to come first.
  users.erase(std::unique(users.begin(), users.end()), users.end());
  // Cut after the duplicates are gone, so they use up no places: 1, 1, 2, 3, 4, 5, 6 keeps all six
  // distinct ids, while cutting first would lose 6.
  if (users.size() > CAMERA_SUBSCRIPTIONS_MAX) users.resize(CAMERA_SUBSCRIPTIONS_MAX);
  return req("cameras", {{"users", users}});
}
Json watch_request(Id user, const std::vector<Id>& extras) {
  return req("watch", {{"user", user}, {"extras", extras}});
}
Json stage_moderate_request(const std::string& action, Id user, Id room) {
  return req("stage", {{"action", action}, {"user", user}, {"room", room}});
}
// Same type as stage_moderate_request, but without "user".
Json stage_self_request(const std::string& action, Id room) {
  return req("stage", {{"action", action}, {"room", room}});
}
Json sound_play_request(Id room, const Json& sound) { return req("sound_play", {{"room", room}, {"sound", sound}}); }
Json sound_add_request(Id space, const std::string& name, const std::string& data_base64) {
  // The text goes out as it is, so the caller has to encode the sound beforehand.
  return req("sound_add", {{"space", space}, {"name", name}, {"data", data_base64}});
}
// The sound is named by "id" here but by "sound" in sound_play_request.
Json sound_drop_request(Id space, const Json& sound) { return req("sound_drop", {{"space", space}, {"id", sound}}); }

// ---- Spaces, rooms and moderation ----
Json create_space_request(const std::string& name) { return req("create", {{"name", name}}); }
Json join_request(const std::string& code) { return req("join", {{"code", code}}); }
Json space_request(Id space, const std::string& name, const Json& icon) {
  return req("space", {{"space", space}, {"name", name}, {"icon", icon}});
}
Json space_action_request(std::string_view type, Id space) { return req(type, {{"space", space}}); }
Json transfer_request(Id space, Id user, const std::string& login) {
  return req("transfer", {{"space", space}, {"user", user}, {"login", login}});
}
Json room_settings_request(std::string_view type, Id space, const std::string& name, const std::string& topic,
                           const Json& editor, bool forum, bool stage) {
  Json out = req(type, {{"space", space},
                        {"room", json_i64(editor, "id")},
                        {"name", name},
                        {"topic", topic},
                        {"forum", forum},
                        {"stage", stage}});
  // These keys are written after the ones above and would overwrite any of the same name, so the
  // two sets must stay apart. An editor without "slow" still sends "slow": null; the key is not
  // left out.
  for (const char* key : {"voice", "private", "locked", "slow", "capacity", "category"}) {
    const Json& value = json_at(editor, key);
    out[key] = value;
  }
  return out;
}
Json drop_room_request(Id space, Id room) { return req("drop_room", {{"space", space}, {"room", room}}); }
Json moderator_role_request(Id space, Id user, std::int64_t role) {
  return req("role", {{"space", space}, {"user", user}, {"role", role}});
}
// Both masks are present even when they are null, which keeps this distinct from
// overwrite_reset_request, where the keys do not exist.
Json overwrite_request(Id space, Id room, std::int64_t subject, const Json& grant, const Json& deny) {
  return req("overwrite", {{"space", space}, {"room", room}, {"subject", subject}, {"grant", grant}, {"deny", deny}});
}
Json overwrite_reset_request(Id space, Id room, std::int64_t subject) {
  return req("overwrite", {{"space", space}, {"room", room}, {"subject", subject}});
}
Json emote_add_request(Id space, const std::string& name, const Json& image) {
  return req("emote", {{"space", space}, {"name", name}, {"image", image}});
}
// Shares the "emote" type with emote_add_request; "remove" takes the place of "image".
Json emote_remove_request(Id space, const Json& name) {
  return req("emote", {{"space", space}, {"name", name}, {"remove", true}});
}
Json member_profile_reset_request(Id space, Id user) {
  return req("guild_profile", {{"space", space}, {"user", user}, {"remove", true}});
}
// Differs from member_profile_reset_request only by the absent "user" key.
Json own_profile_reset_request(Id space) { return req("guild_profile", {{"space", space}, {"remove", true}}); }
Json timeout_request(Id space, Id user, std::int64_t seconds) {
  return req("timeout", {{"space", space}, {"user", user}, {"seconds", seconds}});
}
// Both flags go out on every call, so the caller must also supply the one it is not changing.
Json voice_limit_request(Id space, Id user, bool mute, bool deaf) {
  return req("voice_limit", {{"space", space}, {"user", user}, {"mute", mute}, {"deaf", deaf}});
}
Json member_action_request(std::string_view type, Id space, const Json& user) {
  return req(type, {{"space", space}, {"user", user}});
}
// Copies the fields under their wire names; "auto" is a C++ keyword, hence the field auto_assign.
// The Json fields keep their type, so an unset one is sent as null and not as false or 0.
Json role_save_request(const RoleSave& r) {
  return req("role_save", {{"space", r.space},
                           {"role_id", r.role_id},
                           {"name", r.name},
                           {"color", r.color},
                           {"priority", r.priority},
                           {"open", r.open},
                           {"auto", r.auto_assign},
                           {"hoist", r.hoist},
                           {"grant", r.grant},
                           {"deny", r.deny}});
}
Json role_delete_request(Id space, Id role) { return req("role_delete", {{"role_id", role}, {"space", space}}); }
Json role_pick_request(Id space, Id role, bool remove) {
  return req("role_pick", {{"space", space}, {"role_id", role}, {"remove", remove}});
}
// "seconds" is sent even when `remove` is true. The role goes under "role_id", not "role", which
// is the key of moderator_role_request.
Json assign_request(Id space, Id user, Id role, std::int64_t seconds, bool remove) {
  return req("assign", {{"space", space}, {"user", user}, {"role_id", role}, {"seconds", seconds}, {"remove", remove}});
}
Json invite_add_request(Id space, std::int64_t quota, std::int64_t seconds, Id role) {
  return req("invite_add", {{"space", space}, {"quota", quota}, {"seconds", seconds}, {"role_id", role}});
}
Json invite_revoke_request(const std::string& code, Id space) {
  return req("invite_revoke", {{"code", code}, {"space", space}});
}
// Takes the event before the space, the reverse of attend_request. Both are the same integer type,
// so the compiler will not catch a mix-up.
Json event_drop_request(Id event, Id space) { return req("event_drop", {{"id", event}, {"space", space}}); }
Json attend_request(Id space, Id event, bool going) {
  return req("attend", {{"space", space}, {"id", event}, {"going", going}});
}

// ---- Bots ----
Json bot_save_request(Id user, Id space, Id room, const std::string& name, const Json& editor) {
  Json out = req("bot_save", {{"user", user}, {"space", space}, {"room", room}, {"name", name}});
  // Adds seven editor keys to the four set above, plus "t"; a name repeated in both places would
  // lose its first value.
  for (const char* key : {"command", "commands", "response", "welcome", "active", "send", "read"}) {
    // The iterator is read only if the editor is an object and holds the key. A null editor
    // therefore gives seven nulls, while a stored false or 0 goes out unchanged.
    const auto it = editor.is_object() ? editor.find(key) : editor.end();
    out[key] = editor.is_object() && it != editor.end() ? *it : Json();
  }
  return out;
}
// Here and in bot_delete_request the user comes first, while the member requests above take the
// space first.
Json bot_rotate_request(Id user, Id space) { return req("bot_rotate", {{"user", user}, {"space", space}}); }
Json bot_delete_request(Id user, Id space) { return req("bot_delete", {{"user", user}, {"space", space}}); }

// ---- Message filter ----
Json automod_request(Id space, const std::string& terms, const Json& editor) {
  Json out = req("automod", {{"space", space}, {"terms", terms}});
  // Looks the values up as bot_save_request does. The two pieces of FILTER_REPEAT_KEY are joined
  // at compile time, so the key on the wire is the whole word "repeat".
  for (const char* key : {"links", FILTER_REPEAT_KEY, "mentions"}) {
    const auto it = editor.is_object() ? editor.find(key) : editor.end();
    out[key] = editor.is_object() && it != editor.end() ? *it : Json();
  }
  return out;
}

// ---- Video connection ----
Json video_hello(Id user, const std::string& media_key) { return req("video", {{"user", user}, {"key", media_key}}); }
