// What the sign-in screen decides without drawing: the card size of each
// form, the texts of its button, the password check and the request a submit
// queues.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct AppState;

// The service refuses shorter passwords; counted in characters, not bytes.
inline constexpr std::size_t MIN_PASSWORD_CHARS = 8;
inline constexpr const char* SHORT_PASSWORD_TEXT = "Пароль должен содержать не менее 8 символов";
inline constexpr const char* BUSY_BUTTON_TEXT = "Подключаемся…";
inline constexpr const char* SIGN_IN_FOOTER = "Kestrune   /   3.1.0";

struct CardHalfSize {
  float half_width;
  float half_height;
  bool operator==(const CardHalfSize&) const = default;
};
// Registration ignores the code flag: the dispatcher may have set it.
CardHalfSize sign_in_card_half_size(bool registering, bool code_field_shown);

const char* sign_in_button_label(bool busy, bool registering);

// {"t":"login"|"register","login","name","otp","password"}: the three texts
// trimmed, the password exactly as typed.
nlohmann::json build_sign_in_request(const AppState& app);

enum class SubmitOutcome { ignored, short_password, queued, queue_failed };
// One submit of the form: nothing while a dialog is open or a request waits;
// a short password sets its notice; otherwise marks the form busy and queues
// the request without waiting (a full or closed queue posts "Сеть перегружена").
SubmitOutcome submit_sign_in(AppState& app);

// The switch link: flips the form, forgetting the password and the code.
void flip_sign_in_mode(AppState& app);
// The code link: shows or hides the code field, forgetting the code.
void toggle_code_field(AppState& app);
