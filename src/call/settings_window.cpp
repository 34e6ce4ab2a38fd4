/*
 * Lays out and paints the settings dialog anew each frame, at absolute positions taken from
 * settings_layout. draw_settings_window paints the navigation column first, then the title and
 * close button, then the page inside a scrolling child window. The page number lives in
 * app.dialog_data and picks the cards that draw_settings_page builds, while the controls edit
 * app.settings. A clicked tab is only remembered during the frame and stored at its end, so one
 * frame shows a single page throughout. Closing the dialog means clearing app.dialog_kind, which
 * is tested again after each step that may have changed it.
 */
#include "call/settings_window.h"

#include <algorithm>
#include <string>

#include "base/json_access.h"
#include "call/call_actions.h"
#include "call/mic_test.h"
#include "call/setting_widgets.h"
#include "call/voice_profiles.h"
#include "call/voice_settings_cards.h"
#include "imgui_internal.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "ui/keyboard_focus.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
// [layout]
constexpr float WIDE_ABOVE = 915.0f;
constexpr float COMPACT_BELOW = 630.0f;
constexpr float NAV_ROUNDING = 18.0f;
constexpr float AVATAR_SIZE = 39.0f;
constexpr float NAME_SIZE = 15.0f;
constexpr float LOGIN_SIZE = 12.0f;
constexpr float HEADING_SIZE = 11.0f;
constexpr float TAB_ROUNDING = 10.0f;
constexpr float TAB_ICON_SIZE = 18.0f;
constexpr float TAB_LABEL_SIZE = 14.0f;
constexpr float TAB_GAP = 3.0f;
constexpr float LOGO_SIZE = 22.0f;
constexpr float VERSION_SIZE = 12.0f;
constexpr float TITLE_SIZE = 23.0f;
constexpr float CLOSE_SIZE = 36.0f;
// Pushed as the item spacing of the whole page, so it is also the gap that draw_theme_picker reads
// back between its tiles.
constexpr ImVec2 PAGE_SPACING{14.0f, 14.0f};
constexpr ImU32 HEADING_COLOR = COLOR_INACTIVE;
constexpr ImU32 LOGOUT_FILL = LOGOUT_BUTTON_FILL;
constexpr float LOGOUT_WIDTH = 195.0f;

// [account card]
constexpr float ACCOUNT_ROW_HEIGHT = 78.0f;
constexpr float ACCOUNT_AVATAR_SIZE = 62.0f;

// [theme picker]
constexpr float THEME_TILE_HEIGHT = 126.0f;
constexpr float THEME_TILE_ROUNDING = 13.0f;
constexpr float PREVIEW_HEIGHT = 76.0f;
constexpr float PREVIEW_ROUNDING = 9.0f;
constexpr float PREVIEW_STRIP = 24.0f;
constexpr ImU32 PREVIEW_DOT = OVERLAY_PREVIEW_DOT;
constexpr ImU32 PREVIEW_BAR = OVERLAY_PREVIEW_BAR;

// In the order settings_section_heading hands them out from top to bottom;
// SettingsLayout::heading_centre has room for exactly these two.
const char* const SECTION_HEADINGS[2] = {"ОБЩЕНИЕ", "ПРИЛОЖЕНИЕ"};

// Page numbers are not row positions: page 3 is row 0 and page 0 is row 1. The size of the table
// is the answer for a page no tab has, so callers must test for it before indexing.
std::size_t tab_row_of_page(std::int64_t page) {
  for (std::size_t i = 0; i < SETTINGS_TABS.size(); ++i)
    if (SETTINGS_TABS[i].page == page) return i;
  return SETTINGS_TABS.size();
}

void draw_logout_button(AppState& app) {
  if (!themed_button("Выйти из аккаунта", LOGOUT_FILL, LOGOUT_WIDTH)) return;
  reset_call_state(app);
  // A refused request comes back as "Сеть перегружена"; the window closes either way.
  send_request(app, logout_request());
  close_dialog(app);
}

void draw_account_page(AppState& app, const SettingsWindowParts& parts) {
  settings_card([&](float inner) { draw_account_card(app, inner, parts); });
  settings_card([&](float inner) { draw_security_card(app, inner, parts); });
  draw_logout_button(app);
}

void draw_appearance_page(AppState& app) {
  label(bold_text("Тема приложения", 16.0f, TEXT_BRIGHT));
  draw_theme_picker(app.settings);
  settings_card([&](float) { draw_interface_card(app.settings); });
}
}  // namespace

// The rows are tied to the order of SETTINGS_TABS: moving a tab across a section border means
// changing 1 and 4 here. No more than two rows may return a heading, because both tab loops
// advance an index into heading_centre, which has two entries, for each one.
const char* settings_section_heading(std::size_t row) {
  if (row == 1) return SECTION_HEADINGS[0];
  if (row == 4) return SECTION_HEADINGS[1];
  return nullptr;
}

std::int64_t settings_page(const Json& dialog_data) { return read_setting_int(dialog_data, "page", 0); }

// The fallback indexes the table without a further test, which holds as long as SETTINGS_TABS
// keeps an entry for page 0.
const char* settings_page_title(std::int64_t page) {
  const std::size_t row = tab_row_of_page(page);
  return SETTINGS_TABS[row < SETTINGS_TABS.size() ? row : tab_row_of_page(0)].label;
}

// Runs down the tabs with `top` as the next free y. For 1000 x 700 the first row starts at 105 and
// the next free y is 150; the heading of row 1 adds 18, is centred at 179 and puts that row at
// 195. Row 6 then starts at 465. Both limits are strict: a width of exactly 915 gets the narrow
// column and a height of exactly 630 is not compact.
SettingsLayout settings_layout(float width, float height) {
  SettingsLayout l;
  const bool wide = width > WIDE_ABOVE;
  l.nav_width = wide ? 246.0f : 216.0f;
  l.margin = wide ? 32.0f : 23.0f;
  l.compact = height < COMPACT_BELOW;
  l.row_height = l.compact ? 38.0f : 42.0f;
  l.section_gap = l.compact ? 8.0f : 18.0f;
  float top = l.compact ? 95.0f : 105.0f;
  std::size_t heading = 0;
  for (std::size_t i = 0; i < SETTINGS_TABS.size(); ++i) {
    if (settings_section_heading(i)) {
      top += l.section_gap;
      l.heading_centre[heading++] = top + 11.0f;
      top += 27.0f;
    }
    l.row_top[i] = top;
    top += l.row_height + TAB_GAP;
  }
  const float last_bottom = l.row_top.back() + l.row_height;
  // The logo needs 20 units of air under the last tab. In compact form that tab ends at 449, so
  // the logo appears only for heights above 504; the normal form ends at 507 and, starting at
  // height 630, has room for it.
  l.logo_shown = height - 35.0f > last_bottom + 20.0f;
  return l;
}

void draw_settings_window(AppState& app, float w, float h, const SettingsWindowParts& parts) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  ImDrawList* dl = window->DrawList;
  const ImVec2 origin = window->DC.CursorPos;
  const float x = origin.x, y = origin.y;
  const SettingsLayout l = settings_layout(w, h);
  const float n = l.nav_width;
  const std::int64_t page = settings_page(app.dialog_data);

  // Navigation panel.
  dl->AddRectFilled(ImVec2(x, y), ImVec2(x + n, y + h), theme_color(ThemeRole::panel), NAV_ROUNDING,
                    ImDrawFlags_RoundCornersLeft);
  dl->AddRectFilled(ImVec2(x + n - 1, y), ImVec2(x + n, y + h), theme_color(ThemeRole::separator));

  // Identity.
  if (parts.draw_avatar) parts.draw_avatar(app, dl, ImVec2(x + 42, y + 42), app.own_uid, AVATAR_SIZE, true);
  paint_elided_text(dl, x + 73, y + 32, shown_name(app, app.own_uid), n - 90, NAME_SIZE, TEXT_BRIGHT, true);
  paint_elided_text(dl, x + 73, y + 53, "@" + app.model.login(app.own_uid), n - 90, LOGIN_SIZE, TEXT_MUTED, false);
  dl->AddRectFilled(ImVec2(x + 20, y + 82), ImVec2(x + n - 20, y + 83), theme_color(ThemeRole::separator));

  // Tabs.
  std::int64_t chosen = page;
  std::size_t heading = 0;
  for (std::size_t i = 0; i < SETTINGS_TABS.size(); ++i) {
    const SettingsTab& tab = SETTINGS_TABS[i];
    if (const char* text = settings_section_heading(i)) {
      const float cy = y + l.heading_centre[heading++];
      paint_elided_text(dl, x + 27, cy, text, n - 40, HEADING_SIZE, HEADING_COLOR, true);
    }
    const float top = y + l.row_top[i];
    const ImRect row(ImVec2(x + 13, top), ImVec2(x + n - 13, top + l.row_height));
    // The identity comes from the page number rather than the row, so reordering the tabs does not
    // change it. The prefix can be popped at once, since the finished id is passed on explicitly.
    ImGui::PushID("settings-tab");
    const ImGuiID id = window->GetID(static_cast<int>(tab.page));
    ImGui::PopID();
    // ItemAdd is false for a row that is clipped away; such a row is neither painted nor
    // clickable.
    if (!ImGui::ItemAdd(row, id)) continue;
    bool hovered = false, held = false;
    if (ImGui::ButtonBehavior(row, id, &hovered, &held)) chosen = tab.page;
    const bool selected = tab.page == page;
    // Keyboard focus lights a row just as the mouse does, so the tabs can be followed without a
    // pointer.
    const bool lit = hovered || keyboard_focused(id);
    if (selected) dl->AddRectFilled(row.Min, row.Max, theme_color(ThemeRole::selected), TAB_ROUNDING);
    else if (lit) dl->AddRectFilled(row.Min, row.Max, theme_color(ThemeRole::hover), TAB_ROUNDING);
    const float cy = row.GetCenter().y;
    paint_icon(dl, x + 36, cy, tab.icon, TAB_ICON_SIZE, selected ? theme_accent_color() : TEXT_MUTED);
    paint_elided_text(dl, x + 57, cy, tab.label, n - 75, TAB_LABEL_SIZE, selected || lit ? TEXT_BRIGHT : TEXT_NORMAL,
                      selected);
  }

  // Logo and version, only below the last tab.
  if (l.logo_shown) {
    if (const Texture* logo = app.textures.find("logo"))
      paint_texture(dl, logo->imgui_id(),
                    ImRect(ImVec2(x + 24, y + h - 46), ImVec2(x + 24 + LOGO_SIZE, y + h - 46 + LOGO_SIZE)), 6.0f);
    paint_elided_text(dl, x + 56, y + h - 35, SETTINGS_VERSION_TEXT, n - 70, VERSION_SIZE, HEADING_COLOR, true);
  }

  // Content column: title, close button, page.
  const float c = x + n + l.margin, r = x + w - l.margin;
  paint_elided_text(dl, c, y + 41, settings_page_title(page), std::max(r - c - 50, 1.0f), TITLE_SIZE, TEXT_BRIGHT,
                    true);
  const ImRect close(ImVec2(r - 33, y + 23), ImVec2(r + 3, y + 59));
  dl->AddCircleFilled(close.GetCenter(), CLOSE_SIZE * 0.5f, theme_surface_color());
  // Clearing the kind makes both tests below fail, so in the frame of the click neither the page
  // is drawn nor a tab change stored.
  if (icon_button(close, "x", "Закрыть настройки · Esc", TEXT_NORMAL)) app.dialog_kind.clear();

  if (app.dialog_kind == "settings") {
    // The child reaches 16 units further right than the width given to the page, r - c, and the
    // scroll bar fits in that strip.
    const ImVec2 page_min(c, y + 81), page_max(r + 16, y + h - 16);
    window->DC.CursorPos = page_min;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // ImGui keeps the scroll position by window name, so with the page number in the name each
    // page remembers its own.
    const std::string id = "settings-page-" + std::to_string(page);
    // The size is held at 1 or more because ImGui reads zero or a negative child size as "use the
    // remaining space". EndChild has to follow whatever BeginChild returns.
    if (ImGui::BeginChild(id.c_str(),
                          ImVec2(std::max(page_max.x - page_min.x, 1.0f), std::max(page_max.y - page_min.y, 1.0f)),
                          false, ImGuiWindowFlags_NoBackground)) {
      draw_settings_page(app, r - c, page, parts);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
  }
  // Painting through the draw list does not advance the layout, and the child moved the cursor.
  // Going back to the origin and declaring one w x h item gives the parent the window's true
  // extent.
  window->DC.CursorPos = origin;
  ImGui::ItemSize(ImVec2(w, h));

  // The chosen tab takes effect after the page was drawn.
  if (chosen != page && app.dialog_kind == "settings") {
    // Page 6 is the overlay page; the monitors are listed on the switch to it, not on every frame
    // it is shown.
    if (chosen == 6) app.controls.share->list_monitors(app);
    // Indexing a null document by key turns it into an object, but any other non-object type would
    // throw, so the change is dropped for those.
    if (app.dialog_data.is_object() || app.dialog_data.is_null()) app.dialog_data["page"] = chosen;
  }
}

// Expects the cursor at the top left of the scroll area. The cards are laid out in a nested area,
// their extent is measured, and the page is then reported to the scroll area as a single item of
// that height.
void draw_settings_page(AppState& app, float width, std::int64_t page, const SettingsWindowParts& parts) {
  // Pages 0 and 1 are the two that show the microphone test card. On the others this is called
  // every frame, whether or not a test is running.
  if (page != 0 && page != 1) stop_mic_test(app);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::PushItemWidth(width);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, PAGE_SPACING);
  const ImVec2 start = window->DC.CursorPos;
  // Assigned inside the block, while the nested area still exists, and used after it has ended.
  float bottom = start.y;
  {
    // The page lays out in its own width, leaving the scroll bar room at the right.
    ChildUi area = child_ui_in_rect(ImRect(start, ImVec2(start.x + width, start.y + 1000000.0f)));
    Json& settings = app.settings;
    // The cases are the `page` values of SETTINGS_TABS, so a new tab needs a case here too. A
    // number without a case leaves the page empty.
    switch (page) {
      case 0:
        draw_device_columns(settings, app.input_devices, app.output_devices);
        draw_mic_test_card(app);
        settings_card([&](float) { draw_input_mode_card(settings); });
        break;
      case 1:
        draw_voice_profile_picker(settings);
        settings_card([&](float) { draw_sound_cleanup_card(settings); });
        settings_card([&](float) { draw_sensitivity_card(settings); });
        settings_card([&](float) { draw_fine_tuning_card(settings); });
        draw_mic_test_card(app);
        break;
      case 2:
        draw_appearance_page(app);
        break;
      case 3:
        draw_account_page(app, parts);
        break;
      case 4:
        settings_card([&](float) { draw_bitrate_card(settings); });
        settings_card(
            [&](float) { draw_playback_buffer_card(settings, app.call_room, app.voice_engine, app.last_pong_ms); });
        settings_card([&](float) { draw_share_audio_card(settings); });
        break;
      case 5:
        settings_card([&](float) { draw_notification_card(settings); });
        break;
      case 6:
        settings_card([&](float inner) { draw_overlay_card(app, inner); });
        break;
      default:
        break;
    }
    add_space(6.0f);
    // CursorMaxPos is the furthest point the layout has reached, which includes the space just
    // added.
    bottom = window->DC.CursorMaxPos.y;
  }
  // The scroll area learns the page's height from this one item.
  window->DC.CursorPos = start;
  ImGui::ItemSize(ImVec2(width, std::max(bottom - start.y, 0.0f)));
  ImGui::PopStyleVar();
  ImGui::PopItemWidth();
}

// One row of tiles, each a small mock-up of the window in its own theme; a click writes the tile's
// index to "theme".
void draw_theme_picker(Json& settings) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  ImDrawList* dl = window->DrawList;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float row_w = ImGui::GetContentRegionAvail().x;
  // Four tiles and three gaps fill the row: 642 wide with a spacing of 14 gives (642 - 42) / 4 =
  // 150 per tile. The four is written out here while THEME_COUNT bounds the loop, so the two have
  // to agree.
  const float t = (row_w - 3 * spacing) / 4.0f;
  // Read once before the loop, so a click moves the mark on the next frame. A stored number that
  // no tile has marks none.
  const int current = static_cast<int>(setting_integer(settings, "theme", 0));
  const ImVec2 start = window->DC.CursorPos;
  for (int i = 0; i < THEME_COUNT; ++i) {
    const float left = start.x + static_cast<float>(i) * (t + spacing);
    const ImRect tile(ImVec2(left, start.y), ImVec2(left + t, start.y + THEME_TILE_HEIGHT));
    ImGui::PushID("theme-tile");
    const ImGuiID id = window->GetID(i);
    ImGui::PopID();
    if (!ImGui::ItemAdd(tile, id)) continue;
    bool hovered = false, held = false;
    if (ImGui::ButtonBehavior(tile, id, &hovered, &held) && (settings.is_object() || settings.is_null()))
      settings["theme"] = i;
    const bool selected = current == i;
    // Selection wins over hover, so the chosen tile keeps its fill under the pointer.
    const ImU32 fill = selected  ? theme_color(ThemeRole::selected)
                       : hovered ? theme_color(ThemeRole::hover)
                                 : theme_color(ThemeRole::panel);
    dl->AddRectFilled(tile.Min, tile.Max, fill, THEME_TILE_ROUNDING);

    const ImVec2 p0(tile.Min.x + 6, tile.Min.y + 6);
    const ImVec2 p1(p0.x + t - 12, p0.y + PREVIEW_HEIGHT);
    // With the index as second argument the colours come from theme i; the calls without it, for
    // the tile's own frame, use the theme in force.
    const ImU32 accent = theme_color(ThemeRole::accent_strong, i);
    dl->AddRectFilled(p0, p1, theme_color(ThemeRole::background, i), PREVIEW_ROUNDING);
    // Only the left corners are rounded, because the strip's right edge lies inside the preview.
    dl->AddRectFilled(p0, ImVec2(p0.x + PREVIEW_STRIP, p1.y), theme_color(ThemeRole::canvas, i), PREVIEW_ROUNDING,
                      ImDrawFlags_RoundCornersLeft);
    for (int row = 0; row < 3; ++row) {
      const float line = p0.y + 16.0f + 22.0f * static_cast<float>(row);
      dl->AddCircleFilled(ImVec2(p0.x + 13, line), 5.0f, row == 0 ? accent : PREVIEW_DOT);
      dl->AddRectFilled(ImVec2(p0.x + 33, line - 5), ImVec2(p1.x - 9, line + 4), row == 1 ? accent : PREVIEW_BAR, 4.0f);
    }
    if (selected) {
      dl->AddRect(tile.Min, tile.Max, theme_accent_color(), THEME_TILE_ROUNDING, 0, 1.5f);
      paint_icon(dl, tile.Max.x - 20, tile.Max.y - 22, "check", 16.0f, theme_accent_color());
    }
    // The name begins 14 units in and may take t - 50, so it ends 36 short of the right edge and
    // leaves the check mark clear.
    paint_elided_text(dl, tile.Min.x + 14, tile.Max.y - 22, THEME_NAMES[i], t - 50, 13.5f, TEXT_BRIGHT, true);
  }
  window->DC.CursorPos = start;
  ImGui::ItemSize(ImVec2(row_w, THEME_TILE_HEIGHT));
}

void draw_account_card(AppState& app, float width, const SettingsWindowParts& parts) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 start = window->DC.CursorPos;
  // The row's space is reserved first and painted into afterwards from `start`, so the buttons
  // that follow land beneath it.
  ImGui::ItemSize(ImVec2(width, ACCOUNT_ROW_HEIGHT));
  const float mid = start.y + ACCOUNT_ROW_HEIGHT * 0.5f;
  ImDrawList* dl = window->DrawList;
  if (parts.draw_avatar) parts.draw_avatar(app, dl, ImVec2(start.x + 37, mid), app.own_uid, ACCOUNT_AVATAR_SIZE, true);
  paint_elided_text(dl, start.x + 88, mid - 11, shown_name(app, app.own_uid), width - 100, 20.0f, TEXT_BRIGHT, true);
  paint_elided_text(dl, start.x + 88, mid + 15, "@" + app.model.login(app.own_uid), width - 100, 13.0f, TEXT_MUTED,
                    false);
  draw_profile_buttons(app);
}

void draw_profile_buttons(AppState& app) {
  equal_columns(2, [&](int column, float w) {
    if (column == 0) {
      if (themed_button("Изменить профиль", theme_accent_strong_color(), w))
        open_person_card(app, app.own_uid);
    } else if (themed_button("Мой статус", theme_surface_color(), w)) {
      open_dialog(app, "availability", Json::object());
    }
  });
}

// The account block is optional: without the callback the card holds just the password button.
void draw_security_card(AppState& app, float width, const SettingsWindowParts& parts) {
  if (parts.draw_account_security) parts.draw_account_security(app, width);
  if (themed_button("Сменить пароль", theme_surface_color(), width)) open_dialog(app, "password", Json::object());
}

void draw_interface_card(Json& settings) {
  setting_switch_row(settings, "reduced", "Отключить анимацию GIF", false);
  draw_settings_card_separator();
  setting_switch_row(settings, "call_chat", "Открывать чат при входе в звонок", false);
}

void draw_overlay_card(AppState& app, float width) { app.controls.desktop->draw_overlay_settings(app, width); }
