// The quick switcher's list: which rooms and conversations it offers for a
// query, in which order, and which of them the window of rows shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct SwitcherEntry {
  std::string label;
  std::string place;
  bool not_favourite = true;
  bool read = true;
  std::int64_t room = 0;
  std::string key;  // "{own uid}-{room}", the key of "favorites"
};

inline constexpr std::size_t SWITCHER_VISIBLE_ROWS = 8;

// The typed text as matched: leading "@" and "#" dropped, trimmed, lower case.
std::string switcher_query(std::string_view typed);

// What the list needs of each text room and conversation, favourites and the
// query aside: it depends on the server state alone, so a screen may keep it
// while the state does not change.
struct SwitcherCandidate {
  SwitcherEntry entry;
  std::string haystack;  // label and place, lower case
};
std::vector<SwitcherCandidate> switcher_candidates(const nlohmann::json& server_state, std::int64_t own_uid);
// One listed candidate, in list order.
struct SwitcherPick {
  const SwitcherCandidate* candidate = nullptr;
  bool favourite = false;
};
std::vector<SwitcherPick> filter_switcher_candidates(const std::vector<SwitcherCandidate>& candidates,
                                                     const nlohmann::json& settings, std::string_view query,
                                                     bool unread_only);
SwitcherEntry switcher_entry(const SwitcherPick& pick);

// Text rooms and conversations of the server state that contain the query,
// favourites first and unread before read, ties in the order of "rooms".
std::vector<SwitcherEntry> build_switcher_entries(const nlohmann::json& server_state, const nlohmann::json& settings,
                                                  std::int64_t own_uid, std::string_view query, bool unread_only);

// The selection after this frame's arrow keys (both wrap around).
std::size_t move_switcher_selection(std::int64_t index, std::size_t count, bool down, bool up);

// First entry of the visible window: the selection is at most its seventh row.
std::size_t switcher_window_start(std::size_t selection);
