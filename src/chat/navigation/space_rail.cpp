/*
 * Draws the vertical rail of spaces: the home entry, a separator, one cell for each space that is
 * not a conversation, and the button that adds a space. Every cell starts as an invisible button
 * that reserves the place and reports hover and click, and the visuals are painted over its
 * rectangle. Selection and unread marks are worked out again from the app state on each call. A
 * click ends in `open_space` or, for the last cell, in a dialog.
 */
#include "chat/navigation/space_rail.h"

#include <unordered_map>

#include "state/actions.h"
#include "state/app_state.h"
#include "base/text_case.h"
#include "state/dialog_state.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float SELECTED_BAR_HALF = 17;
constexpr float HOVER_BAR_HALF = 9;
constexpr float BAR_HALF_WIDTH = 4;
constexpr float BAR_ROUNDING = 4;
constexpr float ACTIVE_ROUNDING = 15;
constexpr float REST_ROUNDING = 23;
constexpr float LOGO_ROUNDING = 14;
constexpr float INITIALS_SIZE = 17;
constexpr float UNREAD_RADIUS = 5;
constexpr ImVec2 UNREAD_OFFSET{20, 17};
constexpr float SEPARATOR_HEIGHT = 6;
constexpr float SEPARATOR_INSET_X = 19;
constexpr float SEPARATOR_INSET_Y = 2;
constexpr float SEPARATOR_ROUNDING = 2;
constexpr float ADD_ROUNDING = 20;
constexpr float ADD_GLYPH_SIZE = 24;
constexpr ImU32 UNREAD_COLOR = COLOR_RED;

struct Cell {
  ImRect rect;
  bool hovered = false;
  bool clicked = false;
};

// The text is part of the id because home and the add button both pass 0 and would otherwise
// collide. The button stays the last submitted item, which lets a caller go on asking ImGui about
// it.
Cell rail_cell(const char* id_text, std::int64_t id) {
  ImGui::PushID(id_text);
  ImGui::PushID(static_cast<int>(id ^ (id >> 32)));
  Cell cell;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  cell.clicked = ImGui::InvisibleButton("cell", ImVec2(RAIL_CELL_WIDTH, RAIL_CELL_HEIGHT));
  cell.hovered = ImGui::IsItemHovered();
  cell.rect = ImRect(min, ImVec2(min.x + RAIL_CELL_WIDTH, min.y + RAIL_CELL_HEIGHT));
  ImGui::PopID();
  ImGui::PopID();
  return cell;
}

// A string_view need not end in a zero byte, so the end is passed along.
void tooltip(std::string_view text) {
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

// A null `entry` means home, which has id 0 and no record in the model; every use of `entry` below
// depends on that test.
void draw_entry(AppState& app, ImDrawList* draw, float window_x, std::int64_t id, const ModelSpace* entry,
                bool selected, bool unread) {
  const bool home = entry == nullptr;
  const Cell cell = rail_cell(home ? "home" : "space", id);
  // Cells out of view skip the painting but have already taken their place. A clicked one goes on,
  // so that the click still reaches `open_space`.
  if (!ImGui::IsItemVisible() && !cell.clicked) return;
  const ImVec2 c = cell.rect.GetCenter();
  const float half = RAIL_ICON_SIZE / 2;
  const ImRect icon(ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half));

  if (selected || cell.hovered) {
    const float bar = selected ? SELECTED_BAR_HALF : HOVER_BAR_HALF;
    // The bar is centred on the window's left edge, where clipping hides its left half: 4 of its 8
    // px remain, with round corners on the right side only. It is 34 px tall when selected and 18
    // when hovered.
    draw->AddRectFilled(ImVec2(window_x - BAR_HALF_WIDTH, c.y - bar), ImVec2(window_x + BAR_HALF_WIDTH, c.y + bar),
                        TEXT_BRIGHT, BAR_ROUNDING);
  }
  const float rounding = (selected || cell.hovered) ? ACTIVE_ROUNDING : REST_ROUNDING;

  if (home) {
    // Without the texture the icon is left blank, but the cell still reacts to the mouse.
    if (const Texture* logo = app.textures.find("logo")) paint_texture(draw, logo->imgui_id(), icon, LOGO_ROUNDING);
  } else {
    if (auto texture = emote_texture(app, entry->icon)) {
      paint_texture(draw, texture->imgui_id(), icon, rounding);
    } else {
      // Stands in while there is no icon texture. The low three bits of the id choose the colour,
      // so a space keeps its colour between frames: id 21 gives index 5.
      draw->AddRectFilled(icon.Min, icon.Max, MEMBER_COLORS[id & 7], rounding);
      const std::string initials = space_initials(entry->name);
      if (!initials.empty()) paint_bold_text(draw, c.x, c.y, initials, INITIALS_SIZE, TEXT_BRIGHT);
    }
  }

  if (unread) draw->AddCircleFilled(ImVec2(c.x + UNREAD_OFFSET.x, c.y + UNREAD_OFFSET.y), UNREAD_RADIUS, UNREAD_COLOR);

  if (cell.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    tooltip(home ? std::string_view(HOME_ENTRY_NAME) : std::string_view(entry->name));
  }
  if (cell.clicked) open_space(app, id);
}
}  // namespace

RailUnread rail_unread_marks(const StateModel& model) {
  RailUnread marks;
  marks.home = model.conversation_unread();
  // Walks all spaces without leaving out conversations, so the set can hold ids that have no cell
  // of their own on the rail.
  for (const ModelSpace& space : model.spaces())
    if (model.space_unread(space.id)) marks.spaces.insert(space.id);
  return marks;
}

std::string space_initials(std::string_view name) {
  std::string initials = utf8_upper(utf8_first_chars(name, 2));
  // Removes the shortening mark from the end, as often as it occurs. The size test comes first so
  // that the subtraction cannot wrap below zero. The result may be empty, and then only the
  // coloured tile is painted.
  while (initials.size() >= ELLIPSIS.size() &&
         std::string_view(initials).substr(initials.size() - ELLIPSIS.size()) == ELLIPSIS)
    initials.resize(initials.size() - ELLIPSIS.size());
  return initials;
}

// An open conversation has its own id as the current space but no cell here, so home is marked for
// it: with current space 12 and a direct conversation, entry 0 is selected.
bool rail_entry_selected(std::int64_t entry, std::int64_t current_space, bool direct_conversation) {
  return entry == current_space || (entry == 0 && direct_conversation);
}

void draw_space_rail(AppState& app, bool direct_conversation) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float window_x = ImGui::GetWindowPos().x;
  // Replaces just the vertical spacing for all cells; the matching PopStyleVar at the end restores
  // it for whatever is drawn next.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, RAIL_ITEM_SPACING));
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + RAIL_TOP_SPACE);

  const StateModel& model = app.model;
  draw_entry(app, draw, window_x, 0, nullptr, rail_entry_selected(0, app.current_space, direct_conversation),
             model.conversation_unread());

  // Reserves the space as an item and then reads its rectangle back. Of the 6 px in height, 2 are
  // left out above and below, so the line is 2 px thick.
  ImGui::Dummy(ImVec2(RAIL_CELL_WIDTH, SEPARATOR_HEIGHT));
  const ImRect sep(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  draw->AddRectFilled(ImVec2(sep.Min.x + SEPARATOR_INSET_X, sep.Min.y + SEPARATOR_INSET_Y),
                      ImVec2(sep.Max.x - SEPARATOR_INSET_X, sep.Max.y - SEPARATOR_INSET_Y),
                      theme_color(ThemeRole::separator), SEPARATOR_ROUNDING);

  // Servers only: conversations live in the home entry's side bar. A click
  // opens a space and changes no record, so the walk may go on.
  for (const ModelSpace& space : model.spaces()) {
    if (space.is_conversation()) continue;
    draw_entry(app, draw, window_x, space.id, &space, rail_entry_selected(space.id, app.current_space, direct_conversation),
               model.space_unread(space.id));
  }

  const Cell add = rail_cell("add", 0);
  const ImVec2 c = add.rect.GetCenter();
  const float half = RAIL_ICON_SIZE / 2;
  draw->AddRectFilled(ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half),
                      add.hovered ? theme_accent_strong_color() : theme_surface_color(), ADD_ROUNDING);
  paint_icon(draw, c.x, c.y, "plus", ADD_GLYPH_SIZE, add.hovered ? TEXT_BRIGHT : COLOR_GREEN);
  if (add.hovered) tooltip(RAIL_ADD_TOOLTIP);
  if (add.clicked) open_dialog(app, "new", nlohmann::json::object());

  ImGui::PopStyleVar();
}
