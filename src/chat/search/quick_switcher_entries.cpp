/*
 * Turns the typed query, the settings and the model's room titles into the switcher's ordered
 * list, and works out selection and scrolling. favourite_rooms collects the ids once,
 * filter_switcher_rooms tests the titles and yields light picks, and switcher_entry expands a pick
 * into strings, so a caller can pay for the visible rows only. Picks point into the model and hold
 * only while its titles stay in place.
 */
#include "chat/search/quick_switcher_entries.h"

#include <charconv>

#include <algorithm>
#include <unordered_map>

#include "base/text_case.h"
#include "chat/search/search_query.h"
#include "base/json_access.h"

std::string switcher_query(std::string_view typed) {
  std::size_t start = 0;
  while (start < typed.size() && (typed[start] == '@' || typed[start] == '#')) ++start;
  // Lower case matters because the filter searches the title's haystack byte by byte: "#Dev " is
  // looked up as "dev".
  return utf8_lower(trim_unicode_space(typed.substr(start)));
}

ModelIdSet favourite_rooms(const nlohmann::json& settings, std::int64_t own_uid) {
  ModelIdSet rooms;
  const auto& favourites = json_at(settings, "favorites");
  if (!favourites.is_object()) return rooms;
  // The dash belongs to the prefix, so user 5 does not pick up the keys of user 51.
  const std::string prefix = std::to_string(own_uid) + "-";
  for (const auto& [key, value] : favourites.items()) {
    if (!value.is_boolean() || !value.get<bool>() || key.rfind(prefix, 0) != 0) continue;
    // Only the key this client writes for a room counts: "{own}-{room}" exactly.
    const std::string rest = key.substr(prefix.size());
    std::int64_t room = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), room);
    // For user 5, "5-12" gives room 12. "5-12x" fails because parsing stops early, and "5-012"
    // because 12 does not print back as "012".
    if (error == std::errc() && end == rest.data() + rest.size() && std::to_string(room) == rest) rooms.insert(room);
  }
  return rooms;
}

std::vector<SwitcherPick> filter_switcher_rooms(const StateModel& model, const ModelIdSet& favourites,
                                                std::string_view query, bool unread_only) {
  // The stable sort by (not favourite, read) is a split into four groups
  // that keep the order of the rooms.
  std::vector<const StateModel::RoomTitle*> groups[4];
  for (const StateModel::RoomTitle& title : model.room_titles()) {
    const ModelRoom& room = model.rooms()[title.room];
    const bool read = !room.unread();
    if (unread_only && read) continue;
    if (!query.empty() && title.haystack.find(query) == std::string::npos) continue;
    const bool favourite = favourites.count(room.id) != 0;
    // A read favourite lands in group 1, an unread room that is no favourite in group 2.
    groups[(favourite ? 0 : 2) + (read ? 1 : 0)].push_back(&title);
  }
  std::vector<SwitcherPick> picks;
  picks.reserve(groups[0].size() + groups[1].size() + groups[2].size() + groups[3].size());
  // Groups 0 and 1 hold the favourites, so g < 2 recovers the flag.
  for (int g = 0; g < 4; ++g)
    for (const StateModel::RoomTitle* title : groups[g]) picks.push_back({title, g < 2});
  return picks;
}

SwitcherEntry switcher_entry(const StateModel& model, const SwitcherPick& pick, std::int64_t own_uid) {
  const ModelRoom& room = model.rooms()[pick.title->room];
  SwitcherEntry entry;
  entry.label = pick.title->label;
  entry.place = pick.title->place;
  entry.not_favourite = !pick.favourite;
  entry.read = !room.unread();
  entry.room = room.id;
  // Must keep the form favourite_rooms parses, since a star click stores under this key.
  entry.key = std::to_string(own_uid) + "-" + std::to_string(room.id);
  return entry;
}

std::vector<SwitcherEntry> build_switcher_entries(const StateModel& model, const nlohmann::json& settings,
                                                  std::int64_t own_uid, std::string_view query, bool unread_only) {
  std::vector<SwitcherEntry> entries;
  for (const auto& pick : filter_switcher_rooms(model, favourite_rooms(settings, own_uid), query, unread_only))
    entries.push_back(switcher_entry(model, pick, own_uid));
  return entries;
}

std::size_t move_switcher_selection(std::int64_t index, std::size_t count, bool down, bool up) {
  // Without this the upper bound below would be -1 and the remainders would divide by zero.
  if (count == 0) return 0;
  auto sel = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1));
  if (down) sel = (sel + 1) % count;
  // Adding count first keeps the unsigned value from dropping below zero: row 0 of 5 goes to 4.
  if (up) sel = (sel + count - 1) % count;
  return sel;
}

// Selection 6 still starts at 0, 7 starts at 1, and 9 shows entries 3 to 10.
std::size_t switcher_window_start(std::size_t selection) { return selection > 6 ? selection - 6 : 0; }
