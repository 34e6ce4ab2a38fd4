/*
 * Reorders the caller's lists in place; float samples are compared through an integer key, because
 * plain `<` is no valid sort order once a NaN is present.
 */
#include "ui/sort_orders.h"

#include <bit>

#include "base/json_access.h"
#include "base/presence_hand.h"

void sort_by_category(std::vector<nlohmann::json>& rooms) {
  std::stable_sort(rooms.begin(), rooms.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return json_str(a, "category") < json_str(b, "category");
  });
}

void sort_by_hand(std::vector<nlohmann::json>& people) {
  std::stable_sort(people.begin(), people.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
    return presence_hand_order(a) < presence_hand_order(b);
  });
}

void sort_ids_first_then_ascending(std::vector<std::int64_t>& ids, std::int64_t first) {
  std::stable_sort(ids.begin(), ids.end(), [first](std::int64_t a, std::int64_t b) {
    // Copies of `first` compare equal to each other and gather at the front: 5, 3, 9, 3 with
    // `first` 9 becomes 9, 3, 3, 5.
    if ((a == first) != (b == first)) return a == first;
    return a < b;
  });
}

void move_id_to_front(std::vector<std::int64_t>& ids, std::int64_t first) {
  std::stable_partition(ids.begin(), ids.end(), [first](std::int64_t id) { return id == first; });
}

std::uint32_t total_order_key(float value) {
  // 1.0f is 0x3F800000 and gets key 0xBF800000; -1.0f is 0xBF800000 and gets 0x407FFFFF, which is
  // smaller.
  std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  // Negative numbers reverse (and sort below positives); positives move up.
  return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

void sort_total_order(std::span<float> samples) {
  std::stable_sort(samples.begin(), samples.end(),
                   [](float a, float b) { return total_order_key(a) < total_order_key(b); });
}
