// The member column at the right edge: the members of the current space,
// online ones under the space's hoisted roles and then "В СЕТИ", offline ones
// last under "НЕ В СЕТИ", each with avatar, name in the colour of their top
// role, game or status, and a rank mark. A click opens the member's card.
// The sections themselves come from the model (member_sections).
#pragma once

#include <cstdint>
#include <string>

#include "state/model/model.h"

struct AppState;

inline constexpr float MEMBER_LIST_WIDTH = 210;
inline constexpr float MEMBER_ROW_HEIGHT = 48;
inline constexpr std::size_t MEMBER_NAME_CHARS = 16;
inline constexpr std::size_t MEMBER_LINE_CHARS = 22;
// Hoisted role names are shortened to this many characters in the headings.
inline constexpr std::size_t HOISTED_ROLE_NAME_CHARS = 19;
// The "role" of the owner's member record (any other positive value is a moderator's).
inline constexpr std::int64_t OWNER_MEMBER_ROLE = 2;

void draw_member_list(AppState& app);

// [pure pieces]
// The heading of a section, upper-cased: the hoisted role's name shortened to
// HOISTED_ROLE_NAME_CHARS, "В СЕТИ" or "НЕ В СЕТИ".
std::string member_section_heading(const StateModel& model, const ModelMemberSection& section);
// "  {heading}   —   {count}"
std::string member_section_caption(std::string_view heading, std::size_t count);
// The second line: "Играет в {game}" when a game is reported, else the status.
std::string member_second_line(const ModelPresence* presence_entry, const ModelLook* look);
