// The card of another person ("user": message, friendship, block, their
// volume and stream during a call, and the management of a member for the
// space's moderators) and the list of the current space's members
// ("members"). Each row of the list opens the person's card.
#pragma once

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

#include "imgui.h"
#include "state/permissions.h"

struct AppState;
struct DialogFrame;

inline constexpr const char* KICK_QUESTION = "Исключить участника?";
inline constexpr const char* BAN_QUESTION = "Закрыть доступ участнику?";
inline constexpr float PERSON_VOLUME_MAX = 200;
// A member whose standing is this value shows their role chips only.
inline constexpr std::int64_t MEMBER_ROLE_ROWS_ONLY = 3;

// What the card shows for one person; pure.
struct UserCardPlan {
  bool actions = false;        // message, friendship and block (an id above 0)
  bool member = false;         // a member record of the current space exists
  bool manage = false;         // the "УПРАВЛЕНИЕ УЧАСТНИКОМ" section
  bool owner_tools = false;    // the moderator switch and the ownership transfer
  std::int64_t role_sent = 1;  // what the moderator switch sends
  bool kick = false, ban = false;
};
// `member` is the person's record in the current space's "members" (null
// when none), `own` the current space's record, `rights` the user's
// effective rights there.
UserCardPlan plan_user_card(std::int64_t person, const nlohmann::json& member, const nlohmann::json& own,
                            Permissions rights);

// The people of "people" who are members of `space`, in the state's order.
std::vector<std::int64_t> space_member_people(const nlohmann::json& server_state, std::int64_t space);

// What the card and the list draw with from the chat screens.
struct PeoplePainters {
  std::function<void(AppState&, ImDrawList*, ImVec2, std::int64_t, float)> avatar;
  std::function<void(AppState&, float, std::int64_t)> member_menu;
};

void draw_user_card(AppState& app, const PeoplePainters& painters, const DialogFrame& frame);
void draw_members_dialog(AppState& app, const PeoplePainters& painters, const DialogFrame& frame);
