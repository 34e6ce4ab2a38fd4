/*
 * Draws one message row and adds what the pointer brings to it. The row is laid out first, because
 * the hover test, the highlight and the height of a grouped strip depend on its measured height.
 * Button count and strip position come from two pure functions, and a press ends as a dialog, a
 * notice, a request or a new reply target in AppState. The reply button asks forum_reply_request
 * first and sets a target when that gives nothing.
 */
#include "chat/messages/message_actions.h"

#include <algorithm>

#include "state/permissions.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "chat/messages/message_row.h"
#include "chat/messages/rich_message.h"
#include "state/dialog_state.h"
#include "base/json_access.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "net/protocol.h"

namespace {

constexpr float BUTTON_PITCH = 33.0f;
constexpr float BUTTON_WIDTH = 32.0f;
constexpr float STRIP_HEIGHT = 28.0f;
constexpr float STRIP_ROUNDING = 8.0f;
constexpr float ROW_ROUNDING = 7.0f;
constexpr float NARROW_ROW = 450.0f;

struct ActionButton {
  const char* icon;
  const char* tooltip;
};
// The order is fixed: a shorter strip drops entries from the front, and the switch in
// draw_message_actions uses these indices as its cases.
constexpr ActionButton BUTTONS[3] = {{"smile", "Реакция"}, {"reply", "Ответить"}, {"ellipsis", "Действия"}};

}  // namespace

// [SECTION] derivations

int action_button_count(bool grouped, float row_width) {
  if (grouped) return 1;
  // A row 449 px wide gets reply and ellipsis, one 450 px wide gets all three.
  return row_width < NARROW_ROW ? 2 : 3;
}

ImRect action_strip_rect(bool grouped, ImVec2 left_top, float row_width, float row_height) {
  if (grouped) {
    // The strip is cut to the row's height here, so a 20 px row gets a 20 px strip.
    return ImRect(left_top.x + 12.0f, left_top.y, left_top.x + 46.0f, left_top.y + std::min(row_height, STRIP_HEIGHT));
  }
  const int n = action_button_count(false, row_width);
  const float right = left_top.x + row_width - 5.0f;
  // With left_top.x 100, width 600 and three buttons, the strip runs from x 596 to 695.
  return ImRect(right - BUTTON_PITCH * n, left_top.y, right, left_top.y + STRIP_HEIGHT);
}

std::optional<nlohmann::json> forum_reply_request(const AppState& app, const nlohmann::json& message) {
  const nlohmann::json& room = find_by_id(app.server_state, "rooms", app.current_room);
  if (json_i64(room, "forum") != 1) return std::nullopt;
  const std::int64_t reply = json_i64(message, "reply");
  // A message with id 42 and reply 7 gives root 7; with reply 0 it gives 42.
  const std::int64_t root = reply > 0 ? reply : json_i64(message, "id");
  return thread_request(app.current_room, root);
}

std::int64_t author_rank_in_space(const AppState& app, std::int64_t author_uid) {
  const nlohmann::json& members = json_at(app.server_state, "members");
  if (!members.is_array()) return 0;
  for (const nlohmann::json& member : members) {
    // Both ids must match, and the first such membership decides.
    if (json_i64(member, "gid") == app.current_space && json_i64(member, "uid") == author_uid) {
      return json_i64(member, "role");
    }
  }
  return 0;
}

// [SECTION] drawing

void draw_message_actions(AppState& app, const nlohmann::json& message, bool grouped) {
  MessageRowInputs row;
  row.message = &message;
  row.grouped = grouped;
  row.author_uid = json_i64(message, "uid");
  row.is_bot = json_i64(message, "bot") == 1;
  row.message_id = json_i64(message, "id");
  row.author_rank = author_rank_in_space(app, row.author_uid);
  row.author_profile = space_profile(app, row.author_uid, app.current_space);
  const ImVec2 left_top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  row.row_width = width;

  // The highlight goes on a layer beneath the content, painted once the
  // content's height is known.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImDrawListSplitter layers;
  layers.Split(draw, 2);
  layers.SetCurrentChannel(draw, 1);
  // The group turns the row into one item, so GetItemRectMax below gives the bottom of everything
  // drawn.
  ImGui::BeginGroup();
  draw_message_row(app, row);
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y - 1.0f;
  const ImRect rect(left_top, ImVec2(left_top.x + width, bottom));
  // The flag keeps the row hovered while a button is held down; without it the strip would vanish
  // in the middle of a press.
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                       ImGui::IsMouseHoveringRect(rect.Min, rect.Max, false);
  if (hovered) {
    layers.SetCurrentChannel(draw, 0);
    draw->AddRectFilled(rect.Min, rect.Max, MESSAGE_ROW_HIGHLIGHT, ROW_ROUNDING);
  }
  // Merging comes before the early return, so the draw list is never left split, and before the
  // strip, which must lie above the content.
  layers.Merge(draw);
  if (!hovered) return;

  const int n = action_button_count(grouped, width);
  const ImRect strip = action_strip_rect(grouped, left_top, width, rect.GetHeight());
  draw->AddRectFilled(strip.Min, strip.Max, theme_color(ThemeRole::separator), STRIP_ROUNDING);
  ImGui::PushID("actions");
  for (int k = 0; k < n; ++k) {
    // For n = 2 the index runs over 1 and 2.
    const ActionButton& button = BUTTONS[3 - n + k];
    const ImRect rect_k(strip.Min.x + BUTTON_PITCH * k, strip.Min.y, strip.Min.x + BUTTON_PITCH * k + BUTTON_WIDTH,
                        strip.Max.y);
    if (!icon_button(rect_k, button.icon, button.tooltip, TEXT_NORMAL)) continue;
    switch (3 - n + k) {
      case 0:
        if (has_room_permission(app, app.current_room, PERM_REACT)) {
          open_dialog(app, "emoji", message);
        } else {
          set_notice(app, REACTIONS_FORBIDDEN);
        }
        break;
      case 1:
        if (auto request = forum_reply_request(app, message)) {
          send_request(app, std::move(*request));
        } else {
          app.reply_target = message;
          // Leaves edit mode, so a reply and an edit are not pending together.
          app.edit_id = 0;
        }
        break;
      case 2:
        open_dialog(app, "message", message);
        break;
    }
  }
  ImGui::PopID();
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) open_dialog(app, "message", message);
}
