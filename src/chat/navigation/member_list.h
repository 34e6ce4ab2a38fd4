// The member column at the right edge: the members of the current space,
// online ones under the space's hoisted roles and then "В СЕТИ", offline ones
// last under "НЕ В СЕТИ", each with avatar, name in the colour of their top
// role, game or status, and a rank mark. A click opens the member's card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat/navigation/collectors.h"

struct AppState;

inline constexpr float MEMBER_LIST_WIDTH = 210;
inline constexpr float MEMBER_ROW_HEIGHT = 48;
inline constexpr std::size_t MEMBER_NAME_CHARS = 16;
inline constexpr std::size_t MEMBER_LINE_CHARS = 22;
inline constexpr std::int64_t ONLINE_SECTION = 0;
inline constexpr std::int64_t OFFLINE_SECTION = -1;
// The "role" of the owner's member record (any other positive value is a moderator's).
inline constexpr std::int64_t OWNER_MEMBER_ROLE = 2;

void draw_member_list(AppState& app);

// [pure pieces]
struct MemberRow {
  const nlohmann::json* member = nullptr;  // the "members" record, borrowed for the frame
  std::int64_t uid = 0;
  const nlohmann::json* top_role = nullptr;  // the member's top role (role_ranks_above), which colours the name
};
struct MemberSection {
  std::string heading;  // upper-cased
  std::int64_t id = 0;  // the role's id, ONLINE_SECTION or OFFLINE_SECTION
  std::vector<MemberRow> rows;
};
// The sections in order (hoisted roles of the space, online, offline), each
// with the members that fall in it in the order of "members".
std::vector<MemberSection> build_member_sections(const nlohmann::json& server_state, const IdSet& online,
                                                 std::int64_t space);

// The same in two steps, so that a change of presence only re-places the
// members: what the state says of each member, then who is online.
struct MemberPlacement {
  MemberRow row;
  std::int64_t online_section = ONLINE_SECTION;  // the top hoisted role's id, or ONLINE_SECTION
};
struct MemberLayout {
  std::vector<MemberSection> sections;  // headings only
  std::vector<MemberPlacement> members;
};
MemberLayout prepare_member_layout(const nlohmann::json& server_state, std::int64_t space);
std::vector<MemberSection> place_members(const MemberLayout& layout, const IdSet& online);
// "  {heading}   —   {count}"
std::string member_section_caption(const MemberSection& section);
// The second line: "Играет в {game}" when a game is reported, else the status.
std::string member_second_line(const nlohmann::json* presence_entry, const nlohmann::json& person);
