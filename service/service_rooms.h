// The loopback service's room settings and member moderation: creating,
// changing and deleting rooms, a room's overrides of the space-wide rights,
// the moderator standing, kicks, bans, timeouts, server mutes and
// disconnects, each only on a member below the acting user's rank. Answered
// under the service's lock from `handle_moderation_request`.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "service_community.h"

struct ServiceModel;

// Whether `type` is one of the requests handled here.
bool is_room_request(const std::string& type);
void handle_room_request(ServiceModel& model, std::int64_t uid, const nlohmann::json& message, std::int64_t now,
                         CommunityOutcome& out);
// Why `uid` may not post in `room` now (no send right there, a timeout);
// empty when they may.
std::string posting_refusal(const ServiceModel& model, std::int64_t uid, std::int64_t room, std::int64_t now);
// Adds to the state of `uid`: each room's flags and its "perms" with the
// overrides applied, the overrides as "rules", each member's "role" and,
// for those who may ban, the space's "bans".
void add_room_state(const ServiceModel& model, std::int64_t uid, std::int64_t now, nlohmann::json& state);
