// One member row of a group conversation's member dialog: avatar, name, a
// crown for the owner, a click that opens the card (or the own profile), and
// for someone who may manage the group a button that removes the member after
// a confirmation.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

struct AppState;

inline constexpr float GROUP_MEMBER_ROW_HEIGHT = 42;
inline constexpr float GROUP_MEMBER_BUTTON_ROOM = 100;
inline constexpr std::size_t GROUP_MEMBER_NAME_CHARS = 22;
inline constexpr const char* GROUP_REMOVE_QUESTION = "Убрать участника из беседы?";

// `record`: the member's look in the current space; `owner`: the space's
// "owner"; `removal`: the row offers "Исключить" (never on the own row).
void draw_group_members(AppState& app, float width, std::int64_t user, const nlohmann::json& record, std::int64_t owner,
                        bool removal);
