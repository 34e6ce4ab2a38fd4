#include "chat/search/quick_switcher_entries.h"

#include <algorithm>
#include <unordered_map>

#include "base/text_case.h"
#include "chat/search/search_query.h"
#include "base/json_access.h"

std::string switcher_query(std::string_view typed) {
  std::size_t start = 0;
  while (start < typed.size() && (typed[start] == '@' || typed[start] == '#')) ++start;
  return utf8_lower(trim_unicode_space(typed.substr(start)));
}

std::vector<SwitcherCandidate> switcher_candidates(const nlohmann::json& server_state, std::int64_t own_uid) {
  std::vector<SwitcherCandidate> out;
  const auto& rooms = json_at(server_state, "rooms");
  if (!rooms.is_array()) return out;
  // Index spaces and people once: a look-up per room would make the list
  // quadratic in the size of the account.
  std::unordered_map<std::int64_t, const nlohmann::json*> spaces, people;
  auto index = [](const nlohmann::json& list, std::unordered_map<std::int64_t, const nlohmann::json*>& into) {
    if (!list.is_array()) return;
    into.reserve(list.size());
    for (const auto& item : list) into.emplace(json_i64(item, "id"), &item);  // the first of an id wins
  };
  index(json_at(server_state, "spaces"), spaces);
  index(json_at(server_state, "people"), people);
  static const nlohmann::json none;
  auto lookup = [](const auto& map, std::int64_t id) -> const nlohmann::json& {
    auto it = map.find(id);
    return it == map.end() ? none : *it->second;
  };
  const std::string uid_prefix = std::to_string(own_uid) + "-";
  out.reserve(rooms.size());
  for (const auto& room : rooms) {
    if (!room.is_object() || json_i64(room, "voice") == 1) continue;
    SwitcherCandidate c;
    const nlohmann::json& space = lookup(spaces, json_i64(room, "gid"));
    std::int64_t other = json_i64(space, "other");
    if (other >= 1) {
      const nlohmann::json& person = lookup(people, other);
      c.entry.label.append(json_str(person, "name")).append("  @").append(json_str(person, "login"));
      c.entry.place = "Личные сообщения";
    } else if (other < 0) {
      c.entry.label.append(json_str(space, "name"));
      c.entry.place = "Групповая беседа";
    } else {
      c.entry.label.append("# ").append(json_str(room, "name"));
      c.entry.place.append(json_str(space, "name"));
    }
    c.entry.room = json_i64(room, "id");
    c.entry.read = json_i64(room, "seen") >= json_i64(room, "latest");
    c.entry.key = uid_prefix + std::to_string(c.entry.room);
    c.haystack = utf8_lower(c.entry.label + " " + c.entry.place);
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<SwitcherPick> filter_switcher_candidates(const std::vector<SwitcherCandidate>& candidates,
                                                     const nlohmann::json& settings, std::string_view query,
                                                     bool unread_only) {
  const auto& favourites = json_at(settings, "favorites");
  // The stable sort by (not favourite, read) is a split into four groups
  // that keep the order of "rooms".
  std::vector<const SwitcherCandidate*> groups[4];
  for (const auto& c : candidates) {
    if (unread_only && c.entry.read) continue;
    if (!query.empty() && c.haystack.find(query) == std::string::npos) continue;
    bool favourite = favourites.is_object() && json_bool_or(favourites, c.entry.key, false);
    groups[(favourite ? 0 : 2) + (c.entry.read ? 1 : 0)].push_back(&c);
  }
  std::vector<SwitcherPick> picks;
  picks.reserve(groups[0].size() + groups[1].size() + groups[2].size() + groups[3].size());
  for (int g = 0; g < 4; ++g)
    for (const SwitcherCandidate* c : groups[g]) picks.push_back({c, g < 2});
  return picks;
}

SwitcherEntry switcher_entry(const SwitcherPick& pick) {
  SwitcherEntry entry = pick.candidate->entry;
  entry.not_favourite = !pick.favourite;
  return entry;
}

std::vector<SwitcherEntry> build_switcher_entries(const nlohmann::json& server_state, const nlohmann::json& settings,
                                                  std::int64_t own_uid, std::string_view query, bool unread_only) {
  auto candidates = switcher_candidates(server_state, own_uid);
  std::vector<SwitcherEntry> entries;
  for (const auto& pick : filter_switcher_candidates(candidates, settings, query, unread_only))
    entries.push_back(switcher_entry(pick));
  return entries;
}

std::size_t move_switcher_selection(std::int64_t index, std::size_t count, bool down, bool up) {
  if (count == 0) return 0;
  auto sel = static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(count) - 1));
  if (down) sel = (sel + 1) % count;
  if (up) sel = (sel + count - 1) % count;
  return sel;
}

std::size_t switcher_window_start(std::size_t selection) { return selection > 6 ? selection - 6 : 0; }
