// The loopback service's message requests: reading a room ("history",
// "find_posts", "pins", "read"), posting ("send", "edit", "delete"), "react",
// "pin" and "typing". Each is decided by the sender's rights in the room and
// reaches only those who may view it. Answered under the service's lock.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct ServiceModel;

struct MessageOutcome {
  std::vector<nlohmann::json> to_sender;
  std::vector<std::pair<std::vector<std::int64_t>, nlohmann::json>> to_users;  // (audience, message)
  bool changed = false;                                                        // the model must be stored
};

bool is_message_request(std::string_view type);
// Applies one request of `uid` at Unix time `now`.
MessageOutcome handle_message_request(ServiceModel& model, std::int64_t uid, const nlohmann::json& request,
                                      std::int64_t now);
