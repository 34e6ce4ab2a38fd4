/*
 * Walks JSON arrays of the server state and picks out the elements a screen needs. The anonymous
 * helpers do the walking: refs_where, copies_where and values_where take a test and differ in what
 * they return, which are pointers into the source, copies that outlive it, or one integer per kept
 * element. The named collectors mostly supply that test, and those that build labels, groups or
 * words run their own loop. No state is kept between calls, so the cost of a pass is paid each
 * time; is_room_unread is also the test behind the cached unread set in collectors_index.cpp.
 */
#include "chat/navigation/collectors.h"

#include <limits>

#include "state/permissions.h"
#include "state/app_state.h"
#include "chat/navigation/collectors_index.h"
#include "base/text_case.h"
#include "base/json_access.h"
#include "base/presence_hand.h"
#include "base/saturating.h"
#include "ui/text_fit.h"

using nlohmann::json;

namespace {
// The fallback is static because a reference to it is returned; a local array would be gone before
// the caller's loop began.
const json& as_array(const json& source) {
  static const json empty = json::array();
  return source.is_array() ? source : empty;
}

// The type is tested first because get<bool>() throws on a value that is not a boolean. A 1 or the
// string "true" therefore counts as false.
bool is_true(const json& record, std::string_view key) {
  const json& value = json_at(record, key);
  return value.is_boolean() && value.get<bool>();
}

// The pointers aim at the elements of `source` itself. Passing a temporary, or changing the array
// while the list is in use, leaves them dangling.
template <typename Keep>
JsonRefs refs_where(const json& source, Keep keep) {
  JsonRefs out;
  for (const json& item : as_array(source))
    if (keep(item)) out.push_back(&item);
  return out;
}

template <typename Keep>
std::vector<json> copies_where(const json& source, Keep keep) {
  std::vector<json> out;
  for (const json& item : as_array(source))
    if (keep(item)) out.push_back(item);
  return out;
}

// An element that passes `keep` adds exactly one value, even when `key` is missing or not an
// integer; that value is then 0.
template <typename Keep>
std::vector<std::int64_t> values_where(const json& source, std::string_view key, Keep keep) {
  std::vector<std::int64_t> out;
  for (const json& item : as_array(source))
    if (keep(item)) out.push_back(json_i64(item, key));
  return out;
}

// Compares plain ASCII characters, so the bytes of multi-byte UTF-8 letters never match and a word
// is not cut inside a letter. std::isspace would depend on the locale and is undefined for
// negative char values.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the same characters, so it lives no longer than `text`; input that is all
// white space gives an empty view.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}
}  // namespace

// [references]
bool id_in_set(const json& record, const IdSet& ids) { return ids.count(json_i64(record, "id")) != 0; }

// The result follows the order of `records`, since a hash set has no useful order of its own.
JsonRefs collect_records_in_set(const json& records, const IdSet& ids) {
  return refs_where(records, [&](const json& r) { return id_in_set(r, ids); });
}

// `folded_query` must already have gone through utf8_lower, because only the name is folded here.
// The group is compared first, which spares folding the names of other groups. An empty query is
// found in every name, so it matches the whole group.
bool match_name_in_space(const json& record, std::int64_t group, std::string_view folded_query) {
  if (json_i64(record, "gid") != group) return false;
  return utf8_lower(json_str(record, "name")).find(folded_query) != std::string::npos;
}

JsonRefs collect_name_matches(const json& records, std::int64_t group, std::string_view query) {
  // Folded once for the whole pass; the lambda keeps a reference to it, which stays valid because
  // refs_where finishes before this function returns.
  const std::string folded = utf8_lower(query);
  return refs_where(records, [&](const json& r) { return match_name_in_space(r, group, folded); });
}

JsonRefs collect_raised_hands(const json& people) {
  return refs_where(people, [](const json& p) { return presence_hand_raised(p); });
}

JsonRefs collect_presenters(const json& people) {
  return refs_where(people, [](const json& p) { return is_true(p, "presenter"); });
}

// [copies]
std::vector<json> collect_non_dm_spaces(const json& spaces) {
  // A space without "other" reads 0 and is kept.
  return copies_where(spaces, [](const json& s) { return json_i64(s, "other") == 0; });
}

std::vector<json> collect_space_items(const json& roles, std::int64_t space) {
  return copies_where(roles, [&](const json& r) { return json_i64(r, "gid") == space; });
}

// A person without "voice" reads 0, so asking for room 0 returns the people who are in no voice
// room.
std::vector<json> collect_room_voice_people(const json& people, std::int64_t room) {
  return copies_where(people, [&](const json& p) { return json_i64(p, "voice") == room; });
}

std::vector<json> collect_space_sounds(const json& sounds, std::int64_t space) {
  return copies_where(sounds, [&](const json& s) { return json_i64(s, "gid") == space; });
}

std::vector<json> collect_space_calendar(const json& calendar, std::int64_t space, std::int64_t now_unix) {
  return copies_where(calendar, [&](const json& e) {
    if (json_i64(e, "gid") != space) return false;
    // Saturating: a service value near the range's end must not wrap into the past.
    const std::int64_t minutes = json_i64(e, "minutes");
    const std::int64_t at = json_i64(e, "at");
    // Both operands are widened before the arithmetic: a 64-bit count times 60 stays far inside
    // 128 bits, so neither the product nor the sum can overflow.
    const __int128 end = static_cast<__int128>(at) + static_cast<__int128>(minutes) * 60;
    // The end itself is excluded. With "at" 1000 and "minutes" 2 the end is 1120: the event is
    // kept at 1119 and dropped at 1120.
    return static_cast<__int128>(now_unix) < end;
  });
}

// [values]
std::vector<std::int64_t> collect_ids(const json& records) {
  return values_where(records, "id", [](const json&) { return true; });
}

// Goes through the optional of json_as_i64 because json_i64 could not tell a real 0 from an item
// that is no integer.
std::vector<std::int64_t> collect_json_ints(const json& items) {
  std::vector<std::int64_t> out;
  for (const json& item : as_array(items))
    if (auto value = json_as_i64(item)) out.push_back(*value);
  return out;
}

std::vector<std::string> collect_json_strings(const json& items) {
  std::vector<std::string> out;
  for (const json& item : as_array(items))
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::vector<std::int64_t> collect_voice_room_ids(const json& people, std::int64_t call_room) {
  return values_where(people, "id", [&](const json& p) { return json_i64(p, "voice") == call_room; });
}

std::vector<std::int64_t> collect_space_member_uids(const json& members, std::int64_t space) {
  return values_where(members, "uid", [&](const json& m) { return json_i64(m, "gid") == space; });
}

std::vector<std::int64_t> collect_choice_voters(const json& votes, std::int64_t choice) {
  return values_where(votes, "uid", [&](const json& v) { return json_i64(v, "choice") == choice; });
}

bool is_visible_camera(const json& person, std::int64_t room, std::int64_t own_uid, const IdSet& blocked) {
  if (json_i64(person, "voice") != room) return false;
  if (!is_true(person, "camera")) return false;
  const std::int64_t id = json_i64(person, "id");
  return id != own_uid && blocked.count(id) == 0;
}

std::vector<std::int64_t> collect_visible_cameras(const json& people, std::int64_t room, std::int64_t own_uid,
                                                  const IdSet& blocked) {
  return values_where(people, "id", [&](const json& p) { return is_visible_camera(p, room, own_uid, blocked); });
}

std::vector<std::int64_t> collect_other_sharer_ids(const json& people, std::int64_t room, std::int64_t skip) {
  return values_where(people, "id", [&](const json& p) {
    return json_i64(p, "voice") == room && is_true(p, "share") && json_i64(p, "id") != skip;
  });
}

// The limit is exclusive: with a limit of 5, priority 4 is listed and 5 is not. Roles are not
// filtered by "gid" here, unlike in collect_hoisted_role_groups.
std::vector<IdLabel> collect_role_labels(const json& roles, std::int64_t priority_limit) {
  std::vector<IdLabel> out;
  for (const json& role : as_array(roles))
    if (json_i64(role, "priority") < priority_limit)
      out.emplace_back(json_i64(role, "id"), "Роль · " + json_text(role, "name"));
  return out;
}

std::vector<IdLabel> collect_member_mentions(const AppState& app) {
  std::vector<IdLabel> out;
  for (const json& member : as_array(json_at(app.server_state, "members"))) {
    if (json_i64(member, "gid") != app.current_space) continue;
    const std::int64_t uid = json_i64(member, "uid");
    if (uid == app.own_uid) continue;
    // A merged copy of the account and its profile in this space, so the label shows the name used
    // there. The lookup goes through the kept position index, not a search of all people per
    // member.
    const json person = person_in_space(app, uid, app.current_space);
    // User 7 becomes -7. Plain negation of the smallest 64-bit value would overflow, hence the
    // saturating subtraction.
    out.emplace_back(saturating_sub(std::int64_t{0}, uid),
                     json_text(person, "name") + " · @" + json_text(person, "login"));
  }
  return out;
}

// "hoist" has to be the integer 1; a JSON true reads 0 and does not form a group.
std::vector<RoleGroup> collect_hoisted_role_groups(const json& roles, std::int64_t space) {
  std::vector<RoleGroup> out;
  for (const json& role : as_array(roles))
    if (json_i64(role, "gid") == space && json_i64(role, "hoist") == 1)
      out.push_back(RoleGroup{ellipsize(json_str(role, "name"), HOISTED_ROLE_NAME_CHARS), json_i64(role, "id"), {}});
  return out;
}

// "a\r\n\n b" gives "a" and "b": the middle line is empty after trimming and is skipped.
std::vector<std::string> collect_text_lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    line = trim(line);  // also drops the CR of a CR LF end
    if (!line.empty()) out.emplace_back(line);
    // Leaves after a last line without LF. Without this, npos + 1 would wrap to 0, nothing would
    // be removed and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// `token` is compared with whole words and case-sensitively: without "in", the query "in  inbox
// In" gives "inbox" and "In".
std::vector<std::string> collect_query_tokens_except(std::string_view query, std::string_view token) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < query.size()) {
    while (i < query.size() && is_space(query[i])) ++i;
    std::size_t j = i;
    while (j < query.size() && !is_space(query[j])) ++j;
    // Trailing white space leaves i and j both at the end; this test keeps that from adding an
    // empty word.
    if (j > i) {
      const std::string_view word = query.substr(i, j - i);
      if (word != token) out.emplace_back(word);
    }
    i = j;
  }
  return out;
}

std::vector<char16_t> collect_utf16_until_nul(std::span<const char16_t> units) {
  std::vector<char16_t> out;
  for (char16_t unit : units) {
    if (unit == 0) break;
    out.push_back(unit);
  }
  return out;
}

// [the unread rule]
bool is_room_unread(const json& room) { return json_i64(room, "latest") > json_i64(room, "seen"); }

// Stops at the first unread room. A room with neither "latest" nor "seen" compares 0 with 0 and
// counts as read.
bool space_has_unread(const json& rooms, std::int64_t space) {
  for (const json& room : as_array(rooms))
    if (json_i64(room, "gid") == space && is_room_unread(room)) return true;
  return false;
}
