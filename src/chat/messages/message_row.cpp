/*
 * Lays a message out as two groups side by side, the author's face and the body, both placed from
 * one saved origin. The avatar column also handles the click that opens a profile, while the body
 * is left entirely to render_rich_message.
 */
#include "chat/messages/message_row.h"

#include "state/actions.h"
#include "state/app_state.h"
#include "chat/navigation/avatar.h"
#include "state/dialog_state.h"
#include "imgui.h"
#include "base/json_access.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float AVATAR_AREA = 37.0f;
constexpr float AVATAR_SIZE = 40.0f;
constexpr float BOT_DISC_RADIUS = 20.0f;
}  // namespace

// The own record comes from the server state's "people"; another author's is looked up for the
// current space.
void open_author_profile(AppState& app, std::int64_t author_uid) {
  if (author_uid == app.own_uid) {
    open_dialog(app, "profile", find_by_id(app.server_state, "people", app.own_uid));
  } else {
    open_dialog(app, "user", space_profile(app, author_uid, app.current_space));
  }
}

void draw_message_row(AppState& app, const MessageRowInputs& row) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(origin.x + ROW_LEFT_PADDING, origin.y));
  ImGui::BeginGroup();
  draw_avatar_column(app, row.grouped, row.is_bot, row.author_uid);
  ImGui::EndGroup();
  ImGui::SameLine(0.0f, 0.0f);
  // Set explicitly, so the body starts 9 + 43 = 52 px from the origin whatever width the avatar
  // group measured.
  ImGui::SetCursorScreenPos(ImVec2(origin.x + ROW_LEFT_PADDING + AVATAR_COLUMN_WIDTH, origin.y));
  ImGui::BeginGroup();
  draw_body_column(app, row);
  ImGui::EndGroup();
}

void draw_avatar_column(AppState& app, bool grouped, bool is_bot, std::int64_t author_uid) {
  if (grouped) {
    // Zero height lets the body alone decide how tall a grouped row is.
    ImGui::Dummy(ImVec2(AVATAR_COLUMN_WIDTH, 0.0f));
    return;
  }
  ImGui::PushID("avatar");
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const ImVec2 area(top.x, top.y + 6.0f);
  ImGui::SetCursorScreenPos(area);
  const bool clicked = ImGui::InvisibleButton("face", ImVec2(AVATAR_AREA, AVATAR_AREA));
  const ImVec2 c(area.x + AVATAR_AREA * 0.5f, area.y + AVATAR_AREA * 0.5f);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // A bot's disc shows no hand cursor and ignores clicks, though its button is still submitted.
  if (is_bot) {
    draw->AddCircleFilled(c, BOT_DISC_RADIUS, theme_accent_strong_color());
    paint_icon(draw, c.x, c.y, "terminal", 20.0f, TEXT_BRIGHT);
  } else {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    draw_avatar(app, draw, c, author_uid, AVATAR_SIZE, false);
    if (clicked) open_author_profile(app, author_uid);
  }
  // Goes back to the top so that the column claims its full 43 x 43 px, including the 6 px above
  // the face.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy(ImVec2(AVATAR_COLUMN_WIDTH, 6.0f + AVATAR_AREA));
  ImGui::PopID();
}

void draw_body_column(AppState& app, const MessageRowInputs& row) { render_rich_message(app, row); }
