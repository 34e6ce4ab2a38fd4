/*
 * Draws the transfer form and enables its button only while the typed text matches the login of
 * the member whose id is in the dialog data. The check is repeated each time the form is drawn,
 * and a click passes the finished request to a confirmation question.
 */
#include "dialogs/ownership_transfer.h"

#include "base/json_access.h"
#include "base/text_trim.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_bodies.h"
#include "state/dialog_state.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr ImU32 TRANSFER_FILL = DANGER_BUTTON_FILL;

bool draw_transfer_button(bool enabled, float width) {
  ImGui::BeginDisabled(!enabled);
  const bool clicked = themed_button("Передать сервер", TRANSFER_FILL, width);
  ImGui::EndDisabled();
  return clicked && enabled;
}
}  // namespace

bool transfer_allowed(std::string_view typed, std::string_view login, std::int64_t target, std::int64_t own_uid) {
  // Without the test for an empty login, an untouched field would match a member whose login is
  // not known.
  if (login.empty() || target <= 0 || target == own_uid) return false;
  // With the login "anna", " anna " passes and "Anna" does not.
  return trim_white_space(typed) == login;
}

void draw_transfer_dialog(AppState& app, const DialogFrame& frame) {
  const std::int64_t target = json_i64(app.dialog_data, "id");
  const std::string& login = app.model.login(target);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + frame.width);
  label(sized_text("Пользователь @" + login +
                       " получит все права на сервер. Вы станете модератором. Владелец сможет удалить сервер или "
                       "исключить вас.",
                   14, TEXT_NORMAL));
  ImGui::PopTextWrapPos();
  std::string& typed = app.dialog_texts[0];
  captioned_field("Введите логин нового владельца", typed, login, false);
  const bool enabled = transfer_allowed(typed, login, target, app.own_uid);
  if (draw_transfer_button(enabled, frame.width)) {
    // The request carries the trimmed text, the same form that was compared.
    const std::string trimmed = trim_white_space(typed);
    ask_confirm(app, transfer_request(app.current_space, target, trimmed), TRANSFER_QUESTION);
  }
}
