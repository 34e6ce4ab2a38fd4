#include "app/sign_in_form.h"

#include <cstdint>

#include "app/actions.h"
#include "app/app_state.h"
#include "net/events.h"
#include "ui/text_fit.h"

CardHalfSize sign_in_card_half_size(bool registering, bool code_field_shown) {
  if (registering) return {211, 257};
  return {211, code_field_shown ? 267.0f : 230.0f};
}

const char* sign_in_button_label(bool busy, bool registering) {
  if (busy) return BUSY_BUTTON_TEXT;
  return registering ? "Зарегистрироваться" : "Войти";
}

namespace {
// Decodes one UTF-8 sequence at `i`; a broken one yields U+FFFD and one byte.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > text.size()) {
    length = 1;
    return 0xFFFD;
  }
  char32_t value = n == 1 ? lead : lead & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  length = n;
  return value;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
}  // namespace

std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = text.size(), end = 0;
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    if (!is_white_space(decode_at(text, i, length))) {
      if (begin == text.size()) begin = i;
      end = i + length;
    }
  }
  if (begin >= end) return {};
  return std::string(text.substr(begin, end - begin));
}

nlohmann::json build_sign_in_request(const AppState& app) {
  return {
      {"t", app.registering ? "register" : "login"},
      {"login", trim_unicode_space(app.sign_in_login)},
      {"name", trim_unicode_space(app.sign_in_name)},
      {"otp", trim_unicode_space(app.sign_in_code)},
      {"password", app.sign_in_password},
  };
}

SubmitOutcome submit_sign_in(AppState& app) {
  if (!app.dialog_kind.empty() || app.busy) return SubmitOutcome::ignored;
  if (utf8_length(app.sign_in_password) < MIN_PASSWORD_CHARS) {
    set_notice(app, SHORT_PASSWORD_TEXT);
    return SubmitOutcome::short_password;
  }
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
