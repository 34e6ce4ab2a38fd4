// The quick switcher's list: which rooms and conversations it offers for a
// query, in which order, and which of them the window of rows shows.
#pragma once

#include "state/model/model.h"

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

// One listed room, in list order: its title (from the model) and whether it
// is a favourite.
struct SwitcherPick {
  const StateModel::RoomTitle* title = nullptr;
  bool favourite = false;
};
// The rooms whose favourite key ("{own uid}-{room}") is true in "favorites".
ModelIdSet favourite_rooms(const nlohmann::json& settings, std::int64_t own_uid);
// Text rooms and conversations that contain the query, favourites first and
// unread before read, ties in the order of the rooms.
std::vector<SwitcherPick> filter_switcher_rooms(const StateModel& model, const ModelIdSet& favourites,
                                                std::string_view query, bool unread_only);
SwitcherEntry switcher_entry(const StateModel& model, const SwitcherPick& pick, std::int64_t own_uid);

// The same as whole entries.
std::vector<SwitcherEntry> build_switcher_entries(const StateModel& model, const nlohmann::json& settings,
                                                  std::int64_t own_uid, std::string_view query, bool unread_only);

// The selection after this frame's arrow keys (both wrap around).
std::size_t move_switcher_selection(std::int64_t index, std::size_t count, bool down, bool up);

// First entry of the visible window: the selection is at most its seventh row.
std::size_t switcher_window_start(std::size_t selection);
