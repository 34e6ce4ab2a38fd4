// The loopback service's moderation features: the bots of each space (one
// text room each, a token for an external program). The data sits in the
// model; the requests are answered by `handle_moderation_request` under the
// service's lock, with the same outcome the community requests give.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_community.h"

struct ServiceModel;
struct ServiceMessage;

struct ServiceBot {
  std::int64_t uid = 0, space = 0, room = 0;
  std::string name, command, response, welcome;
  nlohmann::json commands = nlohmann::json::array();
  bool active = true, can_send = true, can_read = false;
  std::string token;  // issued to the owner once; kept only in memory
};

struct ServiceFilter {
  std::string terms;  // one phrase a line
  bool links = false, repeat = false;
  std::int64_t mentions = 0;  // at most this many "@" a message; 0: no limit
};

// A room's settings beyond what the model keeps.
struct ServiceRoomFlags {
  bool is_private = false, locked = false, forum = false;
  std::int64_t slow = 0, capacity = 0;
};

// A room's override for everybody (subject 0), a role (its id) or a member
// (the negated user id).
struct ServiceOverride {
  std::int64_t room = 0, subject = 0, grant = 0, deny = 0;
};

// What a moderator set on one member's voice in a space.
struct ServiceVoiceLimit {
  bool mute = false, deaf = false;
};

struct ServiceModeration {
  std::map<std::int64_t, ServiceRoomFlags> room_flags;  // by room
  std::vector<ServiceOverride> overrides;
  std::set<std::pair<std::int64_t, std::int64_t>> bans;                    // (space, user)
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> timeouts;  // (space, user): until
  std::map<std::pair<std::int64_t, std::int64_t>, ServiceVoiceLimit> voice_limits;  // (space, user)
  std::map<std::int64_t, ServiceFilter> filters;                           // by space
  std::map<std::pair<std::int64_t, std::int64_t>, std::pair<std::string, std::int64_t>> last_text;  // (user, room)
  std::vector<ServiceBot> bots;
  // (space, user): a moderator, named by the owner or an owner who handed the space over
  std::set<std::pair<std::int64_t, std::int64_t>> moderators;
  std::int64_t next_bot = 9000;
  // The card under each answer a bot posted, by message id; kept as long as the bots are.
  std::map<std::int64_t, nlohmann::json> cards;
};

// A bot's answer carries a card with a button per command, at most this many.
inline constexpr std::size_t BOT_CARD_BUTTONS_MAX = 5;

// Adds "bots" (those of the spaces `uid` belongs to, without their tokens),
// "filters" and a former owner's "role" 1 to the "state" of `uid`.
void add_moderation_state(const ServiceModel& model, std::int64_t uid, nlohmann::json& state);
// Answers the moderation requests and refuses a "send" or "edit" that the
// space's filter stops; false for any other request (and a message that
// passes), which the rest of the service then handles.
bool handle_moderation_request(ServiceModel& model, std::int64_t uid, const nlohmann::json& message, std::int64_t now,
                               CommunityOutcome& out);

// Adds "bot" to a message's record, and for a bot's answer its name as
// "author" and its "card".
void add_moderation_record(const ServiceModel& model, const ServiceMessage& m, nlohmann::json& record);
// The answers of the room's active bots to a message `uid` just posted
// there: a bot whose command (or one of its extra ones) begins the text
// posts the command's answer. The "post" messages for the room's audience.
std::vector<nlohmann::json> answer_bot_commands(ServiceModel& model, const ServiceMessage& posted);
// The greetings the space's active bots post for a member who just joined.
std::vector<nlohmann::json> greet_new_member(ServiceModel& model, std::int64_t space, std::int64_t uid);

// The rights of `uid` in `room` (resolve_room_rights, admin/member_rights.h):
// the space-wide ones, then the room's overrides for everybody, the member's
// roles and the member; time-outs and server mutes applied; the owner keeps
// everything.
std::int64_t room_rights(const ServiceModel& model, std::int64_t uid, std::int64_t room, std::int64_t now);
