// The account's protection: the security block of the account settings, the
// one-time code field, and the dialogs that turn the second factor on and
// off, issue backup codes and the recovery key, change the password and
// recover a forgotten one. The service decides everything; these screens show
// what it sent and queue requests. Every password, code and key is wiped, not
// just emptied, once it has been sent or its dialog closes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "media/rgba_image.h"

struct AppState;
struct DialogFrame;

// The server state's "security" as the screens read it.
struct SecurityView {
  bool mfa = false;          // only JSON true counts
  std::int64_t backups = 0;  // backup codes left
  bool recovery = false;     // a recovery key exists
};
SecurityView read_security(const nlohmann::json& security);

// The four requests that need the password first.
bool is_factor_command(std::string_view command);
// What "factor_check" says before the password is asked for.
const char* factor_explanation(std::string_view command);

// The strings of "codes" (other items skipped) joined by line feeds.
std::string joined_codes(const nlohmann::json& data);

// Percent-encodes everything outside the unreserved characters of URIs.
std::string percent_encoded(std::string_view text);
// The authenticator's provisioning link for `secret` under `label`.
std::string totp_provisioning_uri(std::string_view label, std::string_view secret);
// The link as a QR picture (error correction M or better), one black or white
// pixel per module and four white modules around; none when it does not fit.
std::optional<RgbaImage> totp_qr_image(const std::string& secret, const std::string& label);

// The block "БЕЗОПАСНОСТЬ" of the account settings; `width` is its buttons' width.
void draw_account_security(AppState& app, float width);
// The masked "Код 2FA или резервный код" field bound to the one-time code.
void draw_otp_field(AppState& app);

void draw_factor_check_dialog(AppState& app, const DialogFrame& frame);
void draw_factor_setup_dialog(AppState& app, const DialogFrame& frame);
void draw_factor_codes_dialog(AppState& app, const DialogFrame& frame);
void draw_password_dialog(AppState& app, const DialogFrame& frame);
void draw_recover_dialog(AppState& app, const DialogFrame& frame);
