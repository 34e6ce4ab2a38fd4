/*
 * Draws the space's settings page: name, profile and leaving on the left, management and bans on
 * the right. Most entries are MenuRow values picked by the user's permissions, and run_row turns a
 * clicked one into a dialog or a request. Any click may replace or close the page while it is
 * being drawn, so helpers report this by returning true and the page checks app.dialog_kind again
 * before each later part. Edits to the name and icon wait in app.dialog_texts and app.dialog_data
 * until they are saved.
 */
#include "dialogs/server/server_settings.h"

#include <string>

#include "imgui.h"
#include "imgui_internal.h"

#include "admin/roles.h"
#include "admin/server_menu.h"
#include "base/json_access.h"
#include "base/utf8.h"
#include "media/image_picker.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr ImVec2 PAGE_SPACING{16, 13};
constexpr ImVec2 CARD_SPACING{8, 6};
constexpr ImVec2 MANAGE_CARD_SPACING{8, 4};
constexpr ImVec2 CARD_PADDING{17, 14};
constexpr float CARD_ROUNDING = 15;
constexpr float HEADER_HEIGHT = 72;
constexpr float ICON_SIDE = 62;
constexpr float ICON_TOP = 5;
constexpr float ICON_ROUNDING = 19;
constexpr float NAME_LEFT = 79;
constexpr ImU32 DANGER_ROW = COLOR_RED;
// A space icon is picked at this size.
constexpr std::uint32_t SPACE_ICON_SIDE = 192;

// A settings card: a bordered panel-coloured frame that grows with its content.
class SettingsCard {
 public:
  SettingsCard(const char* id, ImVec2 spacing) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, color_vec4(theme_color(ThemeRole::panel)));
    ImGui::PushStyleColor(ImGuiCol_Border, color_vec4(theme_color(ThemeRole::separator)));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, CARD_ROUNDING);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, CARD_PADDING);
    // Height 0 together with AutoResizeY lets the content set the height; the width is whatever
    // the column has left.
    ImGui::BeginChild(id, ImVec2(ImGui::GetContentRegionAvail().x, 0),
                      ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Pushed after BeginChild so that the spacing applies to the card's content and not to the
    // page around it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
  }
  ~SettingsCard() {
    // The spacing is popped before EndChild, inside the window where it was pushed. The counts
    // that follow must match the constructor: three style variables and two colours.
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
  }
  // A copy would close the same window and pop the same styles a second time.
  SettingsCard(const SettingsCard&) = delete;
  SettingsCard& operator=(const SettingsCard&) = delete;
};

// Returns true when the page has been replaced or closed, not merely when the row was clicked; the
// caller must then stop drawing its rows.
bool run_row(AppState& app, const MenuRow& row) {
  if (!chevron_row(row.icon, row.title, TEXT_NORMAL)) return false;
  switch (row.action) {
    case MenuAction::open_dialog:
      open_dialog(app, row.kind, nlohmann::json::object());
      return true;
    case MenuAction::read_all:
      send_and_close_dialog(app, read_all_request(app.current_space));
      return true;
    case MenuAction::audit:
      send_request(app, space_action_request("audit", app.current_space));
      // The request leaves the page open, so the rows below are still drawn.
      return false;
    case MenuAction::automod:
      open_dialog(app, "automod", automod_dialog_data(json_at(app.server_state, "filters"), app.current_space));
      return true;
    case MenuAction::own_profile:
      open_dialog(app, "guild_profile", space_profile(app, app.own_uid, app.current_space));
      return true;
    case MenuAction::invite:
      open_dialog(app, "invite", find_by_id(app.server_state, "spaces", app.current_space));
      return true;
  }
  return false;
}

// Draws rows until one replaces or closes the page.
bool run_rows(AppState& app, const std::vector<MenuRow>& rows) {
  for (const MenuRow& row : rows)
    if (run_row(app, row)) return true;
  return false;
}

void draw_name_header(AppState& app, const nlohmann::json& data, float width) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // Reserves the header's whole height at once; the icon and the texts are then painted at fixed
  // offsets and do not move the layout.
  ImGui::Dummy(ImVec2(width, HEADER_HEIGHT));
  // The icon covers 5 to 67 of the 72 pixel header, and the texts start at 79, 17 pixels right of
  // its edge.
  const ImRect square(ImVec2(top.x, top.y + ICON_TOP), ImVec2(top.x + ICON_SIDE, top.y + ICON_TOP + ICON_SIDE));
  const std::string name = json_text(data, "name");
  const std::optional<Texture> icon = emote_texture(app, json_text(data, "icon"));
  // The height is a divisor in the aspect ratio below, so a texture of height 0 falls back to the
  // letter tile.
  if (icon && icon->height > 0) {
    paint_texture_cover(draw, icon->imgui_id(), static_cast<float>(icon->width) / static_cast<float>(icon->height),
                        square, ICON_ROUNDING);
  } else {
    draw->AddRectFilled(square.Min, square.Max, theme_color(ThemeRole::selected), ICON_ROUNDING);
    if (!name.empty())
      paint_bold_text(draw, square.GetCenter().x, square.GetCenter().y, name.substr(0, utf8_prefix_bytes(name, 1)), 18,
                      theme_accent_color());
  }
  const float middle = square.GetCenter().y;
  paint_elided_text(draw, top.x + NAME_LEFT, middle - 11, name, width - 80, 17, TEXT_BRIGHT, true);
  const std::string members =
      "Участники   ·   " + std::to_string(space_member_count(app.server_state, app.current_space));
  paint_elided_text(draw, top.x + NAME_LEFT, middle + 13, members, width - 80, 13, TEXT_MUTED, false);
}

void draw_server_name_form(AppState& app, const nlohmann::json& data, float width) {
  draw_name_header(app, data, width);
  // Without the right to manage the server the card ends after the header, with no fields or save
  // button.
  if (!has_space_permission(app, PERM_MANAGE_SERVER)) return;
  if (chevron_row("image", "Выбрать значок", TEXT_NORMAL)) {
    // When nothing is picked, the icon already in the dialog data stays.
    if (auto picked = pick_image_file(app.controls.desktop->file_dialog(), SPACE_ICON_SIDE, SPACE_ICON_SIDE))
      app.dialog_data["icon"] = *picked;
  }
  captioned_field("Название", app.dialog_texts[0], "Ваш сервер", false);
  // Name and icon go out in one request, so saving a new name also sends the icon currently held
  // in the dialog data.
  if (themed_button("Сохранить изменения", theme_accent_strong_color(), width))
    send_and_close_dialog(app, space_request(app.current_space, app.dialog_texts[0], json_at(app.dialog_data, "icon")));
}

void draw_danger_row(AppState& app) {
  const std::int64_t role = json_i64(find_by_id(app.server_state, "spaces", app.current_space), "role");
  // A role of 2 in the space's record gets the delete row and any other value the leave row, so
  // one user does not see both. Both ask for confirmation before anything is sent.
  if (role == 2) {
    if (chevron_row("trash-2", "Удалить сервер", DANGER_ROW))
      ask_confirm(app, space_action_request("drop_space", app.current_space),
                  "Удалить сервер, каналы и историю для всех участников?");
  } else if (chevron_row("log-out", "Покинуть сервер", DANGER_ROW)) {
    ask_confirm(app, space_action_request("leave", app.current_space), "Покинуть этот сервер?");
  }
}

void draw_ban_rows(AppState& app) {
  const nlohmann::json& bans = json_at(app.server_state, "bans");
  if (!bans.is_array()) return;
  for (std::size_t i = 0; i < bans.size(); ++i) {
    const nlohmann::json& ban = bans[i];
    // The state holds bans of several spaces in one list; those of other spaces are skipped.
    if (json_i64(ban, "gid") != app.current_space) continue;
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = chevron_row("user-round-check", "Разблокировать @" + json_text(ban, "login"), TEXT_NORMAL);
    ImGui::PopID();
    if (clicked) {
      send_and_close_dialog(app, member_action_request("unban", app.current_space, json_at(ban, "uid")));
      // The dialog has just been closed, so the remaining bans are not drawn.
      return;
    }
  }
}
}  // namespace

void draw_server_name_card(AppState& app, const nlohmann::json& dialog_data) {
  SettingsCard card("name-card", CARD_SPACING);
  draw_server_name_form(app, dialog_data, ImGui::GetContentRegionAvail().x);
}

void draw_server_profile_card(AppState& app) {
  SettingsCard card("profile-card", CARD_SPACING);
  // The result is not needed here, since nothing follows the rows in this card and the page checks
  // the dialog kind itself.
  run_rows(app, server_profile_rows(space_permissions(app), space_has_open_role(app.server_state, app.current_space)));
}

void draw_server_menu(AppState& app) { run_rows(app, server_menu_rows(space_permissions(app))); }

void draw_server_manage_card(AppState& app) {
  SettingsCard card("manage-card", MANAGE_CARD_SPACING);
  label(bold_text("Управление", 15, TEXT_BRIGHT));
  add_space(6);
  // Once a row has replaced the page, the menu rows below must not run against the new dialog.
  if (run_rows(app, server_manage_rows(space_permissions(app)))) return;
  draw_server_menu(app);
}

void draw_server_settings_page(AppState& app, const DialogFrame& frame) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, PAGE_SPACING);
  // A page 816 wide gives two columns of 400 with a gap of 16. The lower bound matters because
  // BeginChild reads a width of 0 or less as relative to the space left.
  const float column = std::max((frame.width - PAGE_SPACING.x) / 2, 1.0f);
  const nlohmann::json& data = frame.data;
  ImGui::BeginChild("left", ImVec2(column, 0), ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_NoScrollbar);
  draw_server_name_card(app, data);
  // The test is repeated for each part because the one before it may have switched the dialog.
  // There is no early return, as EndChild and PopStyleVar must still run.
  if (app.dialog_kind == "space") draw_server_profile_card(app);
  if (app.dialog_kind == "space") draw_danger_row(app);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("right", ImVec2(column, 0), ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_NoScrollbar);
  if (app.dialog_kind == "space") draw_server_manage_card(app);
  if (app.dialog_kind == "space") draw_ban_rows(app);
  ImGui::EndChild();
  ImGui::PopStyleVar();
}
