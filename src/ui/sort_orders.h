// The orders screens sort their lists in. Every sort is stable: items that
// compare equal keep their previous order (for server lists, the server's).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

// Side-bar sections: "category" ascending, byte by byte (a missing category
// is "" and comes first).
void sort_by_category(std::vector<nlohmann::json>& rooms);

// Raised hands: in the order the hands went up (hands without a time last).
void sort_by_hand(std::vector<nlohmann::json>& people);

// `first` (when present) at the front, then the others ascending: camera
// subscriptions (the id the call view shows first) and call members (own id).
void sort_ids_first_then_ascending(std::vector<std::int64_t>& ids, std::int64_t first);

// One id to the front, all others keep their order.
void move_id_to_front(std::vector<std::int64_t>& ids, std::int64_t first);

// Ascending in IEEE 754 total order: -NaN, -inf, negatives, -0, +0, positives,
// +inf, +NaN.
void sort_total_order(std::span<float> samples);
// The key that orders floats that way as unsigned integers.
std::uint32_t total_order_key(float value);

// Quick switcher: favourites before the others, and within each group unread
// entries before read ones.
template <class T, class IsFavourite, class IsUnread>
void sort_favourites_then_unread(std::vector<T>& entries, IsFavourite is_favourite, IsUnread is_unread) {
  std::stable_sort(entries.begin(), entries.end(), [&](const T& a, const T& b) {
    bool fa = is_favourite(a), fb = is_favourite(b);
    if (fa != fb) return fa;
    return is_unread(a) && !is_unread(b);
  });
}

// Overlay rows: the own row first, then ascending user id. When there are more
// rows than `limit`, they are sorted again (speaking rows first, then the own
// row first) and cut to the limit, so that the rows cut off are silent ones;
// the kept rows stay in this second order.
template <class Row, class IdOf, class IsSpeaking>
void order_overlay_rows(std::vector<Row>& rows, std::int64_t own_id, std::size_t limit, IdOf id_of,
                        IsSpeaking is_speaking) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    bool oa = id_of(a) == own_id, ob = id_of(b) == own_id;
    if (oa != ob) return oa;
    return id_of(a) < id_of(b);
  });
  if (rows.size() <= limit) return;
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    bool sa = is_speaking(a), sb = is_speaking(b);
    if (sa != sb) return sa;
    return id_of(a) == own_id && id_of(b) != own_id;
  });
  rows.resize(limit);
}
