// Small lists that screens derive from the server state every frame. Each
// collector is one pass over its source in order, keeps the elements that
// pass its test and returns them (borrowed references, copies or one value
// each) as a new list. A source that is missing or not an array counts as
// empty; nothing is sorted or de-duplicated here: callers sort or cut.
//
// Integer keys follow the integer rule of ui/json_access.h (anything but a
// JSON integer within the signed 64-bit range reads 0); a boolean key passes
// only as JSON true. References stay valid until the state changes, so use
// them within the frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/voice_rooms.h"

struct AppState;

using JsonRefs = std::vector<const nlohmann::json*>;
using IdSet = std::unordered_set<std::int64_t>;

// [references]
// collect_voice_members: state/voice_rooms.h.
bool id_in_set(const nlohmann::json& record, const IdSet& ids);
JsonRefs collect_records_in_set(const nlohmann::json& records, const IdSet& ids);
// "gid" equals `group` and "name" contains `query`, both case-folded.
bool match_name_in_space(const nlohmann::json& record, std::int64_t group, std::string_view folded_query);
JsonRefs collect_name_matches(const nlohmann::json& records, std::int64_t group, std::string_view query);
JsonRefs collect_raised_hands(const nlohmann::json& people);
JsonRefs collect_presenters(const nlohmann::json& people);

// [copies]
// Servers only: a space whose "other" reads non-zero is a conversation.
std::vector<nlohmann::json> collect_non_dm_spaces(const nlohmann::json& spaces);
std::vector<nlohmann::json> collect_space_items(const nlohmann::json& roles, std::int64_t space);
std::vector<nlohmann::json> collect_room_voice_people(const nlohmann::json& people, std::int64_t room);
std::vector<nlohmann::json> collect_space_sounds(const nlohmann::json& sounds, std::int64_t space);
// Events of `space` that have not ended at `now_unix`: now < "at" + "minutes" * 60.
std::vector<nlohmann::json> collect_space_calendar(const nlohmann::json& calendar, std::int64_t space,
                                                   std::int64_t now_unix);

// [values]
std::vector<std::int64_t> collect_ids(const nlohmann::json& records);
// Integer items only; anything else is skipped rather than read as 0.
std::vector<std::int64_t> collect_json_ints(const nlohmann::json& items);
std::vector<std::string> collect_json_strings(const nlohmann::json& items);
std::vector<std::int64_t> collect_voice_room_ids(const nlohmann::json& people, std::int64_t call_room);
std::vector<std::int64_t> collect_space_member_uids(const nlohmann::json& members, std::int64_t space);
std::vector<std::int64_t> collect_choice_voters(const nlohmann::json& votes, std::int64_t choice);
// Same voice room, camera on, not the own user, not blocked.
bool is_visible_camera(const nlohmann::json& person, std::int64_t room, std::int64_t own_uid, const IdSet& blocked);
std::vector<std::int64_t> collect_visible_cameras(const nlohmann::json& people, std::int64_t room, std::int64_t own_uid,
                                                  const IdSet& blocked);
std::vector<std::int64_t> collect_other_sharer_ids(const nlohmann::json& people, std::int64_t room, std::int64_t skip);

using IdLabel = std::pair<std::int64_t, std::string>;
// Roles below `priority_limit`, labelled "Роль · {name}".
std::vector<IdLabel> collect_role_labels(const nlohmann::json& roles, std::int64_t priority_limit);
// The members of the current space except the own user, labelled
// "{name} · @{login}" from their look in that space. They carry the negated
// user id, so that a list mixing roles (positive ids) and members tells them apart.
std::vector<IdLabel> collect_member_mentions(const AppState& app);

// A role that forms its own group in the member list.
struct RoleGroup {
  std::string name;  // shortened to HOISTED_ROLE_NAME_CHARS characters
  std::int64_t id = 0;
  JsonRefs members;  // filled by the caller
};
inline constexpr std::size_t HOISTED_ROLE_NAME_CHARS = 19;
std::vector<RoleGroup> collect_hoisted_role_groups(const nlohmann::json& roles, std::int64_t space);

// Lines trimmed of surrounding white space, empty ones dropped (LF or CR LF).
std::vector<std::string> collect_text_lines(std::string_view text);
// The words of a query, split at white space, except those equal to `token`.
std::vector<std::string> collect_query_tokens_except(std::string_view query, std::string_view token);
// The units up to the first NUL, all of them when there is none.
std::vector<char16_t> collect_utf16_until_nul(std::span<const char16_t> units);

// [the unread rule]
// A room is unread when its "latest" is greater than its "seen".
bool is_room_unread(const nlohmann::json& room);
// Some room of `space` is unread.
bool space_has_unread(const nlohmann::json& rooms, std::int64_t space);
