/*
 * Draws three dialog bodies that are laid out anew on each call. What the user types stays in
 * app.dialog_texts between calls, slot 0 for the upper field and slot 1 for the lower one, and a
 * pressed button turns the text of that moment into one request for send_and_close_dialog. The
 * forms share these slots, so a slot's meaning depends on the open dialog.
 */
#include "dialogs/space_forms.h"

#include <algorithm>

#include "base/text_trim.h"
#include "imgui.h"
#include "imgui_stdlib.h"
#include "net/protocol.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float FORM_GAP = 12.0f;
constexpr float SEPARATOR_SPACING = 6.0f;
constexpr float POLL_NOTE_SIZE = 14.0f;
constexpr int POLL_EDITOR_ROWS = 5;
constexpr float POLL_EDITOR_WIDTH_MARGIN = 22.0f;
constexpr float POLL_EDITOR_PADDING = 10.0f;
constexpr const char* POLL_HINT = "Сегодня в 19:00\nЗавтра утром";
constexpr int FRIENDS_REQUESTS_TAB = 2;
}  // namespace

std::string friend_login(std::string_view typed) {
  std::string login = trim_white_space(typed);
  // npos stands both for an empty text and for one made of "@" alone, and both give an empty
  // login. " @@anna " becomes "anna", while "an@na" keeps its inner sign.
  const std::size_t first = login.find_first_not_of('@');
  return first == std::string::npos ? std::string() : login.substr(first);
}

void draw_new_space_dialog(AppState& app, const DialogFrame& frame) {
  captioned_field("Название нового сервера", app.dialog_texts[0], "Например, Орбита", false);
  if (themed_button("Создать сервер", theme_accent_strong_color(), frame.width)) {
    send_and_close_dialog(app, create_space_request(app.dialog_texts[0]));
    // The dialog has been told to close, so the join half is not run after it.
    return;
  }
  add_space(FORM_GAP);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, SEPARATOR_SPACING));
  ImGui::Separator();
  ImGui::PopStyleVar();
  add_space(FORM_GAP);
  captioned_field("Уже есть приглашение?", app.dialog_texts[1], "Введите код", false);
  if (themed_button("Присоединиться", theme_surface_color(), frame.width))
    send_and_close_dialog(app, join_request(app.dialog_texts[1]));
}

void draw_friend_dialog(AppState& app, const DialogFrame& frame) {
  captioned_field("Логин друга", app.dialog_texts[0], "Без символа @", false);
  if (themed_button("Отправить заявку", theme_accent_strong_color(), frame.width)) {
    send_and_close_dialog(app, friend_by_login_request(friend_login(app.dialog_texts[0])));
    app.friends_tab = FRIENDS_REQUESTS_TAB;
  }
}

void draw_poll_dialog(AppState& app, const DialogFrame& frame) {
  captioned_field("Вопрос", app.dialog_texts[0], "Во сколько собираемся?", false);
  label(sized_text("От 2 до 8 вариантов, каждый с новой строки. Голоса открыты.", POLL_NOTE_SIZE, TEXT_MUTED));
  std::string& options = app.dialog_texts[1];
  // Taken before the editor moves the cursor: the hint is painted later at this corner plus the
  // frame padding, where the first typed line starts.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(POLL_EDITOR_PADDING, POLL_EDITOR_PADDING));
  const float height = ImGui::GetTextLineHeight() * POLL_EDITOR_ROWS + POLL_EDITOR_PADDING * 2;
  // The width is kept at 1 or more, because ImGui reads zero and negative sizes as requests for
  // automatic sizing.
  ImGui::InputTextMultiline("##poll-options", &options,
                            ImVec2(std::max(frame.width - POLL_EDITOR_WIDTH_MARGIN, 1.0f), height));
  ImGui::PopStyleVar();
  if (options.empty()) {
    // The toolkit's multi-line editor has no hint of its own.
    ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + POLL_EDITOR_PADDING, at.y + POLL_EDITOR_PADDING), TEXT_MUTED,
                                        POLL_HINT);
  }
  if (themed_button("Опубликовать", theme_accent_strong_color(), frame.width)) {
    send_and_close_dialog(
        app, send_poll_message(app.current_room, app.dialog_texts[0], trimmed_lines(options), app.thread_root));
  }
}
