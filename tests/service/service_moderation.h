// The loopback service's moderation features: the bots of each space (one
// text room each, a token for an external program). The data sits in the
// model; the requests are answered by `handle_moderation_request` under the
// service's lock, with the same outcome the community requests give.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service_community.h"

struct ServiceModel;

struct ServiceBot {
  std::int64_t uid = 0, space = 0, room = 0;
  std::string name, command, response, welcome;
  nlohmann::json commands = nlohmann::json::array();
  bool active = true, can_send = true, can_read = false;
  std::string token;  // issued to the owner once; kept only in memory
};

struct ServiceModeration {
  std::vector<ServiceBot> bots;
  std::set<std::pair<std::int64_t, std::int64_t>> moderators;  // (space, user): an owner who handed the space over
  std::int64_t next_bot = 9000;
};

// Adds "bots" (those of the spaces `uid` belongs to, without their tokens)
// to the "state" of `uid`, and a former owner's "role" 1 to their spaces.
void add_moderation_state(const ServiceModel& model, std::int64_t uid, nlohmann::json& state);
// Answers the moderation requests; false for any other request.
bool handle_moderation_request(ServiceModel& model, std::int64_t uid, const nlohmann::json& message,
                               CommunityOutcome& out);
