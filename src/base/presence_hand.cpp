/*
 * Turns the "hand" value into one queue number, so that a raised hand is simply a number above
 * zero.
 */
#include "base/presence_hand.h"

#include "base/json_access.h"

std::int64_t presence_hand_order(const nlohmann::json& entry) {
  const nlohmann::json& hand = json_at(entry, "hand");
  if (hand.is_boolean()) return hand.get<bool>() ? HAND_WITHOUT_TIME : 0;
  auto at = json_as_i64(hand);
  return at && *at > 0 ? *at : 0;
}

bool presence_hand_raised(const nlohmann::json& entry) { return presence_hand_order(entry) > 0; }
