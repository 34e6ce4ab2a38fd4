// Reading a person's entry of the presence record ("online").
#pragma once

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

// The service sends "hand" either as a flag or as the Unix time the hand went
// up; true or a positive time counts as raised.
bool presence_hand_raised(const nlohmann::json& entry);
// The order of a raised hand in the queue: its time, a flag without a time
// after every timed hand, 0 when the hand is down.
inline constexpr std::int64_t HAND_WITHOUT_TIME = std::numeric_limits<std::int64_t>::max();
std::int64_t presence_hand_order(const nlohmann::json& entry);
