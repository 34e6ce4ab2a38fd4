// The moderation buttons of the user card ("УПРАВЛЕНИЕ УЧАСТНИКОМ"): each is
// shown only to a viewer who holds its right in the current space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/model/model.h"

#include "state/permissions.h"

struct AppState;

inline constexpr float MEMBER_MENU_BUTTON_HEIGHT = 38;
inline constexpr const char* RESET_PROFILE_QUESTION = "Вернуть основной профиль участника на этом сервере?";

void draw_member_menu(AppState& app, float width, std::int64_t user);

// [pure pieces]
enum class MemberAction { confirm, open_dialog, send };
struct MemberMenuButton {
  std::string label;
  MemberAction action = MemberAction::send;
  std::string dialog;      // open_dialog: its kind
  nlohmann::json payload;  // confirm and send: the request; open_dialog: the data
};
struct MemberMenuInput {
  std::int64_t space = 0;
  std::int64_t user = 0;
  Permissions rights = 0;          // the viewer's rights in the space
  bool has_space_profile = false;  // "profiles" holds the member's own look here
  ModelMember member;              // the membership (empty when none)
  bool in_space_voice = false;     // the member is in a voice room of this space
  std::int64_t now_unix = 0;
};
struct MemberMenuPlan {
  std::string timeout_label;  // "Тайм-аут до {}" while timed out, else empty
  std::vector<MemberMenuButton> buttons;
};
MemberMenuPlan plan_member_menu(const MemberMenuInput& input);
