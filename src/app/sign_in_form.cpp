/*
 * Holds the sign-in form's decisions as plain functions over AppState. submit_sign_in checks the
 * form, marks it busy, builds the request and offers it to the queue. Nothing here clears busy,
 * which blocks further submits until it is released elsewhere.
 */
#include "app/sign_in_form.h"

#include "state/actions.h"
#include "state/app_state.h"
#include "chat/search/search_query.h"
#include "base/events.h"
#include "ui/text_fit.h"
#include "net/protocol.h"

CardHalfSize sign_in_card_half_size(bool registering, bool code_field_shown) {
  if (registering) return {211, 257};
  // The code field adds 37 to the half height, so the card grows by 74 in all.
  return {211, code_field_shown ? 267.0f : 230.0f};
}

const char* sign_in_button_label(bool busy, bool registering) {
  if (busy) return BUSY_BUTTON_TEXT;
  return registering ? "Зарегистрироваться" : "Войти";
}

nlohmann::json build_sign_in_request(const AppState& app) {
  const std::string login = trim_unicode_space(app.sign_in_login);
  const std::string name = trim_unicode_space(app.sign_in_name);
  const std::string otp = trim_unicode_space(app.sign_in_code);
  return app.registering ? register_request(login, app.sign_in_password, name, otp)
                         : login_request(login, app.sign_in_password, name, otp);
}

SubmitOutcome submit_sign_in(AppState& app) {
  if (!app.dialog_kind.empty() || app.busy) return SubmitOutcome::ignored;
  // Eight Cyrillic letters pass although they take 16 bytes. The text is counted untrimmed, as it
  // is sent.
  if (utf8_length(app.sign_in_password) < MIN_PASSWORD_CHARS) {
    set_notice(app, SHORT_PASSWORD_TEXT);
    return SubmitOutcome::short_password;
  }
  // Set after the checks, so a short password leaves the form ready for another try.
  app.busy = true;
  NetCommand command = build_sign_in_request(app);
  if (try_send_command(app.requests, std::move(command)) != SendError::none) {
    // The dispatcher turns this into a notice next frame, which frees the form.
    post_ui_error(app.events, QUEUE_FULL_TEXT);
    return SubmitOutcome::queue_failed;
  }
  return SubmitOutcome::queued;
}

void flip_sign_in_mode(AppState& app) {
  app.registering = !app.registering;
  app.sign_in_password.clear();
  app.sign_in_code.clear();
  app.code_field_shown = false;
}

void toggle_code_field(AppState& app) {
  app.code_field_shown = !app.code_field_shown;
  app.sign_in_code.clear();
}
