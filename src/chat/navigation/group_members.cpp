/*
 * Draws one member as a clickable row and, where removal is offered, a button beside it. Neither
 * changes the group directly: a click on the row opens a dialog, and the button hands a prepared
 * removal request to the confirmation dialog.
 */
#include "chat/navigation/group_members.h"

#include <algorithm>

#include "state/app_state.h"
#include "chat/navigation/avatar.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "net/protocol.h"
#include "ui/fonts.h"
#include "base/json_access.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

using nlohmann::json;

namespace {
constexpr float AVATAR_SIZE = 33;
constexpr float AVATAR_X = 19;
constexpr float NAME_X = 46;
constexpr float NAME_SIZE = 15;
constexpr float CROWN_SIZE = 15;
constexpr ImU32 CROWN = COLOR_AWAY;
}  // namespace

// Two ids are pushed, a fixed text and the folded user id, so rows of different members do not
// share widget state; both are popped at the end.
void draw_group_members(AppState& app, float width, std::int64_t user, const json& record, std::int64_t owner,
                        bool removal) {
  ImGui::PushID("group-member");
  ImGui::PushID(static_cast<int>(user ^ (user >> 32)));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The room for the button is kept even when none is drawn, so crowns line up in all rows: a
  // width of 300 gives a row of 200. The minimum of 1 keeps the size valid for InvisibleButton.
  const ImVec2 size(std::max(1.0f, width - GROUP_MEMBER_BUTTON_ROOM), GROUP_MEMBER_ROW_HEIGHT);
  const bool clicked = ImGui::InvisibleButton("row", size);
  const ImRect rect(min, ImVec2(min.x + size.x, min.y + size.y));
  const float cy = rect.GetCenter().y;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw_avatar(app, draw, ImVec2(rect.Min.x + AVATAR_X, cy), user, AVATAR_SIZE, true);
  const std::string name = ellipsize(json_str(record, "name"), GROUP_MEMBER_NAME_CHARS);
  const ImVec2 extent = measure_text(FontFamily::bold, NAME_SIZE, name);
  draw_text(draw, FontFamily::bold, NAME_SIZE, ImVec2(rect.Min.x + NAME_X, cy - extent.y / 2), TEXT_BRIGHT, name);
  if (user == owner) paint_icon(draw, rect.Max.x - 16, cy, "crown", CROWN_SIZE, CROWN);

  if (clicked) {
    if (user == app.own_uid) open_dialog(app, "profile", space_profile(app, app.own_uid, 0));
    else open_dialog(app, "user", space_profile(app, user, app.current_space));
  }
  // The own row gets no button, even for someone who may remove others.
  if (removal && user != app.own_uid) {
    // Continues on the line of the row button, in the strip left free to its right.
    ImGui::SameLine();
    if (ImGui::Button("Исключить"))
      ask_confirm(app, group_remove_request(app.current_space, user), GROUP_REMOVE_QUESTION);
  }
  ImGui::PopID();
  ImGui::PopID();
}
