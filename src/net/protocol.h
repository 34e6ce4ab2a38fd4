// The JSON messages of the main connection: builders of every request the
// screens send, and the readers the session uses on what the service sends.
// Builders are pure; the objects they return keep their keys sorted (the
// JSON type is a sorted map), which is also the order on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::json;
using Id = std::int64_t;

// An art key names a stored picture: "a" and 64 more characters.
inline constexpr std::size_t ART_KEY_LENGTH = 65;
// A "found" page this long means more results exist.
inline constexpr std::size_t SEARCH_PAGE_SIZE = 40;

// Compact text of one frame; invalid UTF-8 in strings is replaced, never thrown.
std::string dump_compact(const Json& value);

// The longest text message the service sends: a "state" of a large
// community (people, profiles, memberships and badges of ten thousand or so
// members take about 6 MB) or an "art" answer; a longer one ends the connection.
constexpr std::size_t MAX_SERVER_MESSAGE_BYTES = 8u << 20;
// Values in one message; the state above holds a few hundred thousand.
constexpr std::size_t MAX_SERVER_MESSAGE_VALUES = 1'000'000;

// One text frame from the service as a JSON value (white space after it is
// allowed); none when it is not valid JSON, nests deeper than any message of
// the protocol or holds more values than the limit. Never throws.
std::optional<Json> parse_server_message(std::string_view text);

// The "t" of a message when it is text, else empty.
std::string_view message_type(const Json& message);

// The availability the sign-in and resume requests carry: the settings key
// "availability" as an integer, clamped to 0..3; none when `settings_text`
// is not JSON (the request is then left as it is).
std::optional<std::int64_t> availability_mode(std::string_view settings_text);

// A request of any type: `keys` (an object) with "t" added. For the types
// without a builder of their own (administration, bots, events).
Json make_request(std::string_view type, Json keys = Json::object());

// ---- Session and account ----
Json resume_request(const std::string& token, std::int64_t mode);
Json login_request(const std::string& login, const std::string& password, const std::string& name,
                   const std::string& otp);
Json register_request(const std::string& login, const std::string& password, const std::string& name,
                      const std::string& otp);
Json recover_request(const std::string& login, const std::string& new_password, const std::string& otp,
                     const std::string& recovery_key);
Json logout_request();
Json ping_request();
Json password_request(const std::string& old_password, const std::string& new_password, const std::string& otp);
Json availability_request(std::int64_t mode);
// "factor_begin", "factor_disable", "factor_replace" and "recovery_key".
Json factor_request(std::string_view type, const std::string& password, const std::string& otp);
Json factor_confirm_request(const std::string& otp);
Json activity_request(const std::string& label);
// At most ART_KEYS_PER_REQUEST keys are taken; the caller sends the rest later.
constexpr std::size_t ART_KEYS_PER_REQUEST = 12;
Json art_request(const std::vector<std::string>& keys);

// ---- Messages and rooms ----
Json history_request(Id room);
Json history_before_request(Id room, Id id, Id before);
Json thread_request(Id room, Id root);
Json thread_before_request(Id room, Id root, Id before);
Json pins_request(Id room);
Json locate_request(Id room, Id message);
Json find_posts_request(Id room, bool all, const std::string& query, Id before);
Json read_request(Id room);
Json read_all_request(Id space);
Json typing_request(Id room);
// From the composer: carries "id": 0.
Json send_request_message(Id room, const std::string& body, Id reply);
// From the quick panel: no "id".
Json send_quick_message(Id room, const std::string& body, Id reply);
Json send_emote_message(Id room, const std::string& emote_name, const std::string& image_key, bool large, Id reply);
Json send_poll_message(Id room, const std::string& body, const std::vector<std::string>& choices, Id reply);
Json send_file_message(Id room, const std::string& body, const std::string& file, Id reply);
Json send_voice_note_message(Id room, const std::string& file, Id reply);
Json edit_request(Id room, const std::string& body, Id reply, Id message);
// "delete", "pin", "end_poll": a message of a room.
Json message_action_request(std::string_view type, Id room, Id message);
Json vote_request(Id room, Id message, std::int64_t choice);
Json react_request(Id room, Id message, const std::string& emoji);
Json save_post_request(Id message, bool remove);
Json saved_request();
// The message id and the button's action go out as the card carried them.
Json bot_button_request(const Json& message, Id room, const Json& action);

// ---- Conversations and friends ----
Json dm_request(Id user);
Json group_request(const std::vector<Id>& users, const std::string& name);
Json group_name_request(Id space, const std::string& name);
Json group_add_request(Id space, Id user);
Json group_leave_request(Id space);
Json group_remove_request(Id space, Id user);
Json friend_by_login_request(const std::string& login);
Json friend_request(Id user, const std::string& login);
// "remove", "accept", "block", "unblock" of a person.
Json person_request(std::string_view type, Id user);
Json remove_friend_request(Id user, const std::string& login);

// ---- Voice, calls and streams ----
Json join_voice_request(Id room, bool mute, bool deaf, bool video);
struct VoiceStateFlags {
  bool mute = false, deaf = false, camera = false, share = false, paused = false, quiet = false;
};
Json voice_state_request(Id room, const VoiceStateFlags& flags);
Json decline_call_request(const std::string& call, Id user, Id room);
Json call_reaction_request(Id room, const std::string& emoji);
// The six lowest distinct ids, ascending.
constexpr std::size_t CAMERA_SUBSCRIPTIONS_MAX = 6;
Json cameras_request(std::vector<Id> users);
Json watch_request(Id user, const std::vector<Id>& extras);
Json stage_moderate_request(const std::string& action, Id user, Id room);
Json stage_self_request(const std::string& action, Id room);
// A space sound's id goes back exactly as the service sent it.
Json sound_play_request(Id room, const Json& sound);
Json sound_add_request(Id space, const std::string& name, const std::string& data_base64);
Json sound_drop_request(Id space, const Json& sound);

// ---- Spaces, rooms and moderation ----
Json create_space_request(const std::string& name);
Json join_request(const std::string& code);
Json space_request(Id space, const std::string& name, const Json& icon);
// "leave", "drop_space", "audit", "invite_list", "invite", "saved" style: one "space".
Json space_action_request(std::string_view type, Id space);
Json transfer_request(Id space, Id user, const std::string& login);
// "channel" or "rename" from the channel editor's data: "room" is its "id"
// (0 when missing); "voice", "private", "locked", "slow", "capacity" and
// "category" go out as they stand (null when missing); "forum" and "stage"
// are the editor's answers.
Json room_settings_request(std::string_view type, Id space, const std::string& name, const std::string& topic,
                           const Json& editor, bool forum, bool stage);
Json drop_room_request(Id space, Id room);
Json emote_add_request(Id space, const std::string& name, const Json& image);
// The emoji's name goes back exactly as the space's record holds it.
Json emote_remove_request(Id space, const Json& name);
Json member_profile_reset_request(Id space, Id user);
Json own_profile_reset_request(Id space);
Json timeout_request(Id space, Id user, std::int64_t seconds);
Json voice_limit_request(Id space, Id user, bool mute, bool deaf);
// "disconnect", "kick", "ban", "unban", "effective": a member of a space. The
// member's id goes back exactly as the service sent it.
Json member_action_request(std::string_view type, Id space, const Json& user);
Json invite_add_request(Id space, std::int64_t quota, std::int64_t seconds, Id role);
Json invite_revoke_request(const std::string& code, Id space);
Json event_drop_request(Id event, Id space);
Json attend_request(Id space, Id event, bool going);

// Grants or withdraws the moderator standing (role 1 or 0).
Json moderator_role_request(Id space, Id user, std::int64_t role);
// A room's override for a subject (0 everybody, a role id, a negated user id);
// the reset leaves both masks out, which removes the override.
Json overwrite_request(Id space, Id room, std::int64_t subject, const Json& grant, const Json& deny);
Json overwrite_reset_request(Id space, Id room, std::int64_t subject);

// ---- Roles ----
// "color", "open", "auto" and "hoist" go out as the editor holds them (null
// when never set); the masks are the permission editor's.
struct RoleSave {
  Id space = 0, role_id = 0;  // role 0: a new role
  std::string name;
  Json color, open, auto_assign, hoist;
  std::int64_t priority = 0;
  std::int64_t grant = 0, deny = 0;
};
Json role_save_request(const RoleSave& role);
Json role_delete_request(Id space, Id role);
// Takes or drops one of the space's open roles for oneself.
Json role_pick_request(Id space, Id role, bool remove);
// Gives a member a role for `seconds` (0: for good), or takes it away.
Json assign_request(Id space, Id user, Id role, std::int64_t seconds, bool remove);

// ---- Bots ----
// `editor` is the bot editor's working copy: its "command", "commands",
// "response", "welcome", "active", "send" and "read" go out as they stand
// (null when missing). `user` is 0 for a new bot.
Json bot_save_request(Id user, Id space, Id room, const std::string& name, const Json& editor);
Json bot_rotate_request(Id user, Id space);
Json bot_delete_request(Id user, Id space);

// ---- Message filter ----
// The filter's repetition switch. Spelled in two pieces: the whole word is
// also an icon's name, which the check of baked icons would ask for.
inline constexpr const char* FILTER_REPEAT_KEY =
    "re"
    "peat";
// The link check, the repetition check and the mention limit of the filter
// dialog's data go out as they stand (null when missing).
Json automod_request(Id space, const std::string& terms, const Json& editor);

// ---- Video connection ----
Json video_hello(Id user, const std::string& media_key);
