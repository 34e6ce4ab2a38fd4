/*
 * Draws the member column from sections that the model has already grouped. For each section that
 * has rows it writes a caption and then runs a clipper, which calls the row painter just for the
 * visible part. Rows carry positions into the model's role and member lists, and these are checked
 * against the list sizes before use. The heading, caption and second line are built by functions
 * that need no drawing state.
 */
#include "chat/navigation/member_list.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "state/app_state.h"
#include "chat/navigation/avatar.h"
#include "state/actions.h"
#include "base/text_case.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float ROW_SPACING = 2;
constexpr float ROW_ROUNDING = 9;
constexpr float AVATAR_X = 24;
constexpr float TEXT_X = 51;
constexpr float RANK_ICON_SIZE = 15;
constexpr ImU32 NAME_WITHOUT_ROLE = TEXT_BRIGHT;
constexpr ImU32 OFFLINE_NAME = COLOR_INACTIVE;
constexpr ImU32 SECOND_LINE = COLOR_INACTIVE;
constexpr ImU32 CROWN = COLOR_AWAY;

void paint_left_text(ImDrawList* draw, float x, float cy, std::string_view text, float size, ImU32 color, bool bold) {
  const FontFamily family = bold ? FontFamily::bold : FontFamily::regular;
  const ImVec2 extent = measure_text(family, size, text);
  draw_text(draw, family, size, ImVec2(x, cy - extent.y / 2), color, text);
}

void draw_member_row(AppState& app, const ModelMemberRow& row, bool offline) {
  // The row's widget id is needed for the button alone, so it is popped at once. Hover is read
  // from the last item and must be asked before another one is submitted.
  ImGui::PushID(static_cast<int>(row.user ^ (row.user >> 32)));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton("member", ImVec2(MEMBER_LIST_WIDTH, MEMBER_ROW_HEIGHT));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  const ImRect rect(min, ImVec2(min.x + MEMBER_LIST_WIDTH, min.y + MEMBER_ROW_HEIGHT));
  const float cy = rect.GetCenter().y;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (hovered) draw->AddRectFilled(rect.Min, rect.Max, theme_color(ThemeRole::hover), ROW_ROUNDING);
  draw_avatar(app, draw, ImVec2(rect.Min.x + AVATAR_X, cy), row.user, 34, true);

  const StateModel& model = app.model;
  const ModelLook* look = model.look(row.user, app.current_space);
  const std::string second = member_second_line(model.presence_of(row.user), look);
  ImU32 name_color = NAME_WITHOUT_ROLE;
  // Being offline wins over the role colour. A role position outside the list counts as no role
  // and keeps the default; the mask brings the colour into 0 to 7, so 10 becomes 2.
  if (offline) name_color = OFFLINE_NAME;
  else if (row.top_role < model.roles().size()) name_color = member_color(model.roles()[row.top_role].color & 7);
  // Without a second line the name sits in the middle of the row; otherwise it moves up by 9 px to
  // make room.
  paint_left_text(draw, rect.Min.x + TEXT_X, second.empty() ? cy : cy - 9,
                  ellipsize(look ? std::string_view(look->name) : std::string_view(), MEMBER_NAME_CHARS), 14,
                  name_color, true);
  if (!second.empty())
    paint_left_text(draw, rect.Min.x + TEXT_X, cy + 11, ellipsize(second, MEMBER_LINE_CHARS), 12, SECOND_LINE, false);

  // A member position outside the list gives rank 0, which draws no mark.
  const std::int64_t rank = row.member < model.members().size() ? model.members()[row.member].rank : 0;
  if (rank > 0) {
    if (rank == OWNER_MEMBER_ROLE) paint_icon(draw, rect.Max.x - 16, cy, "crown", RANK_ICON_SIZE, CROWN);
    else paint_icon(draw, rect.Max.x - 16, cy, "shield", RANK_ICON_SIZE, theme_accent_color());
  }
  if (clicked) {
    if (row.user == app.own_uid) open_dialog(app, "profile", space_profile(app, app.own_uid, 0));
    else open_dialog(app, "user", space_profile(app, row.user, app.current_space));
  }
}
}  // namespace

std::string member_section_heading(const StateModel& model, const ModelMemberSection& section) {
  // Has to come before the range check, which would call a section without a valid role position
  // "В СЕТИ". Both fields are compared, so a section with the same id but another role keeps its
  // role heading.
  if (section.id == MODEL_OFFLINE_SECTION && section.role == MODEL_NO_POSITION) return "НЕ В СЕТИ";
  if (section.role >= model.roles().size()) return "В СЕТИ";
  // Shortened first and upper-cased second, so the limit counts the characters of the name as it
  // was written.
  return utf8_upper(ellipsize(model.roles()[section.role].name, HOISTED_ROLE_NAME_CHARS));
}

std::string member_section_caption(std::string_view heading, std::size_t count) {
  return "  " + std::string(heading) + "   —   " + std::to_string(count);
}

// Either pointer may be null. A reported game hides the status; with neither, the empty result
// tells the row to centre the name.
std::string member_second_line(const ModelPresence* presence, const ModelLook* look) {
  if (presence && !presence->game.empty()) return "Играет в " + presence->game;
  return look ? look->status : std::string();
}

void draw_member_list(AppState& app) {
  const std::vector<ModelMemberSection>& sections = app.model.member_sections(app.current_space);
  // The clipper below is told a fixed row height that includes this spacing: 48 + 2 = 50 px, so
  // 1000 rows take 50000. Changing one without the other would shift the rows while scrolling.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, ROW_SPACING));
  for (const ModelMemberSection& section : sections) {
    if (section.rows.empty()) continue;
    section_caption(member_section_caption(member_section_heading(app.model, section), section.rows.size()));
    const bool offline = section.id == MODEL_OFFLINE_SECTION && section.role == MODEL_NO_POSITION;
    // Only the rows on screen are drawn; the others just take their space.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(section.rows.size()), MEMBER_ROW_HEIGHT + ROW_SPACING);
    // Keeps the rows of one section apart from those of the next, since a row's own id is built
    // from the user alone.
    ImGui::PushID(static_cast<int>(section.id));
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
        draw_member_row(app, section.rows[static_cast<std::size_t>(i)], offline);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}
