/*
 * Draws the sign-in screen anew each frame from the flags and texts in AppState and applies input
 * in the same pass. draw_sign_in paints the background, card and footer straight into the window's
 * draw list and lays the form out in a child area over the card. The smaller draw functions place
 * their items at the cursor, so call order is screen order. Mode changes and submits go to the
 * sign_in_form functions; since the card is measured before the form reacts, its new size shows
 * one frame after the click.
 */
#include "app/sign_in.h"

#include <string_view>

#include "ui/layout_widgets.h"
#include "app/sign_in_form.h"
#include "state/dialog_state.h"
#include "imgui.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float SKY_ASPECT = 1.7778f;
constexpr float CARD_INSET_X = 36;
constexpr float CARD_INSET_Y = 26;
// Equals the card's width less both side insets, 2 * 211 - 2 * 36 = 350, so it must change
// together with the half width in sign_in_card_half_size or CARD_INSET_X.
constexpr float CONTENT_WIDTH = 350;
constexpr float LOGO_SIZE = 54;
constexpr float FOOTER_ABOVE_BOTTOM = 20;

// True in the first frame of a showing of the sign-in form; the frame it was
// last drawn in lives in the window's storage.
bool form_newly_shown() {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID("##sign-in-drawn-frame");
  const int frame = ImGui::GetFrameCount();
  // The default -2 can't equal frame - 1, so a window with nothing stored counts as new. Drawn in
  // frames 10 and 11 gives false in 11; drawn next in 15, it compares 11 with 14 and gives true.
  const bool newly = storage->GetInt(key, -2) != frame - 1;
  // A second call in the same frame would find this value and answer true again, so call it once
  // per frame.
  storage->SetInt(key, frame);
  return newly;
}

bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
}
}  // namespace

void draw_sign_in_header(bool registering, const TextureCache& textures) {
  const float width = ImGui::GetContentRegionAvail().x;
  if (const Texture* logo = textures.find("logo")) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - LOGO_SIZE) / 2);
    ImGui::Image(logo->imgui_id(), ImVec2(LOGO_SIZE, LOGO_SIZE));
  } else {
    // Takes the logo's space, so the titles don't jump when the texture arrives.
    ImGui::Dummy(ImVec2(LOGO_SIZE, LOGO_SIZE));
  }
  add_space(4);
  centered_label(FontFamily::bold, 26, TEXT_BRIGHT, registering ? "Создать аккаунт" : "Войти в Kestrune");
  centered_label(FontFamily::regular, 14, TEXT_MUTED, registering ? "Настройте свой профиль" : "С возвращением!");
}

void draw_forgot_password_link(AppState& app) {
  if (text_link("Забыли пароль?")) {
    app.sign_in_code.clear();
    open_dialog(app, "recover", Json::object());
  }
}

void draw_two_factor_toggle(AppState& app) {
  // Read before the first link is drawn, because drawing it moves the cursor.
  const float row_left = ImGui::GetCursorPosX();
  const float row_width = ImGui::GetContentRegionAvail().x;
  if (text_link(app.code_field_shown ? "Скрыть код" : "Код 2FA")) toggle_code_field(app);
  ImGui::SameLine();
  // The rest of the row is laid out from its right edge.
  const float forgot_width = text_link_width("Забыли пароль?");
  ImGui::SetCursorPosX(row_left + row_width - forgot_width);
  draw_forgot_password_link(app);
}

void draw_sign_in_switch(AppState& app) {
  if (centered_text_link(app.registering ? "У меня уже есть аккаунт" : "Создать аккаунт")) flip_sign_in_mode(app);
  // Reads the flag after a possible flip, so leaving registration shows the code row in the same
  // frame.
  if (!app.registering) {
    add_space(4);
    draw_two_factor_toggle(app);
  }
}

void draw_sign_in(AppState& app) {
  const ImVec2 origin = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (const Texture* sky = app.textures.find("sky"))
    paint_texture_cover(draw, sky->imgui_id(), SKY_ASPECT, ImRect(origin, origin + size), 0);

  const ImVec2 centre = origin + size * 0.5f;
  const CardHalfSize half = sign_in_card_half_size(app.registering, app.code_field_shown);
  const ImVec2 card_min(centre.x - half.half_width, centre.y - half.half_height);
  const ImVec2 card_max(centre.x + half.half_width, centre.y + half.half_height);
  // One pixel larger on each side, with the radius larger by one too, so the fill drawn over it
  // leaves an even rim.
  draw->AddRectFilled(card_min - ImVec2(1, 1), card_max + ImVec2(1, 1), SIGN_IN_CARD_RIM, 23);
  draw->AddRectFilled(card_min, card_max, SIGN_IN_CARD_FILL, 22);

  const ImVec2 content_min = card_min + ImVec2(CARD_INSET_X, CARD_INSET_Y);
  // With the code field hidden the height is 2 * 230 - 2 * 26 = 408.
  const ImVec2 content_size(CONTENT_WIDTH, card_max.y - card_min.y - 2 * CARD_INSET_Y);
  {
    ChildUi content(ImRect(content_min, content_min + content_size));
    draw_sign_in_header(app.registering, app.textures);
    add_space(14);
    // The login takes the keyboard as the form shows, so typing at once lands there.
    captioned_field("Логин", app.sign_in_login, "Латиница, цифры и _", false, form_newly_shown());
    if (app.registering) captioned_field("Отображаемое имя", app.sign_in_name, "Как вас называть?", false);
    captioned_field("Пароль", app.sign_in_password, "От 8 символов", true);
    if (!app.registering && app.code_field_shown)
      captioned_field("Код 2FA или резервный код", app.sign_in_code, "6 цифр из приложения", true);
    add_space(4);
    const bool clicked =
        themed_button(sign_in_button_label(app.busy, app.registering), theme_accent_strong_color(), CONTENT_WIDTH);
    // Enter submits wherever the keyboard focus is.
    if (clicked || enter_pressed()) submit_sign_in(app);
    add_space(5);
    draw_sign_in_switch(app);
  }

  const ImVec2 footer = measure_text(FontFamily::bold, 12, SIGN_IN_FOOTER);
  draw_text(draw, FontFamily::bold, 12,
            ImVec2(centre.x - footer.x / 2, origin.y + size.y - FOOTER_ABOVE_BOTTOM - footer.y / 2), TEXT_MUTED,
            SIGN_IN_FOOTER);
}
