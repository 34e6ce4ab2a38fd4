/*
 * Draws the account's security screens and builds the authenticator's QR picture. The settings
 * block only picks a command and opens "factor_check" with it; that dialog collects the password,
 * plus a code when 2FA is on, and queues the request. The setup and codes dialogs show what their
 * dialog data carries. The screens are redrawn each frame and share the text slots of AppState
 * (sign_in_code, dialog_texts), so a secret has to be wiped after the request is built from it and
 * before another dialog shows the same slot.
 */
#include "dialogs/account_security.h"

#include <qrencode.h>

#include <algorithm>
#include <cstdio>

#include "base/json_access.h"
#include "base/secret_wipe.h"
#include "base/text_trim.h"
#include "imgui.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float TEXT_SIZE = 14.0f;
constexpr float NOTE_SIZE = 13.0f;
constexpr float HEADING_SIZE = 16.0f;
constexpr float QR_POINTS_PER_PIXEL = 3.5f;
constexpr float QR_GAP = 7.0f;
constexpr float CODES_GAP = 8.0f;
constexpr float CODES_MARGIN = 12.0f;
constexpr float CODES_ROUNDING = 10.0f;
constexpr int QR_QUIET_ZONE = 4;
constexpr const char* QR_TEXTURE = "qr";

constexpr const char* FACTOR_COMMANDS[] = {"factor_begin", "factor_disable", "factor_replace", "recovery_key"};

void text_line(std::string_view text, float size, ImU32 color) { label(sized_text(std::string(text), size, color)); }

// Empties the shared code field first, so a code typed in another dialog does not turn up in this
// one. The command travels in the dialog's data and is read back by draw_factor_check_dialog.
void open_factor_check(AppState& app, const char* command) {
  wipe_secret(app.sign_in_code);
  open_dialog(app, "factor_check", Json{{"cmd", command}});
}
}  // namespace

SecurityView read_security(const Json& security) {
  SecurityView view;
  view.mfa = json_bool_or(security, "mfa", false);
  view.backups = json_i64(security, "backups");
  view.recovery = json_bool_or(security, "recovery", false);
  return view;
}

bool is_factor_command(std::string_view command) {
  return std::find(std::begin(FACTOR_COMMANDS), std::end(FACTOR_COMMANDS), command) != std::end(FACTOR_COMMANDS);
}

// The last text serves "factor_replace" and also any unknown command, because the dialog asks for
// the explanation before it checks the command.
const char* factor_explanation(std::string_view command) {
  if (command == "factor_begin")
    return "После настройки при входе на новом устройстве Kestrune попросит одноразовый код.";
  if (command == "factor_disable")
    return "После отключения для входа будет достаточно пароля. Резервные коды перестанут действовать.";
  if (command == "recovery_key")
    return "Новый ключ позволит сменить забытый пароль. Старый ключ перестанет действовать. Двухфакторная проверка "
           "останется включённой, если вы её подключили.";
  return "Все ранее выданные резервные коды перестанут действовать.";
}

// The separator depends on what was already written, not on the item's index, so skipped items
// leave no blank lines: ["a", 5, "b"] gives two lines, "a" and "b". Anything but an array gives an
// empty string.
std::string joined_codes(const Json& data) {
  std::string out;
  const Json& codes = json_at(data, "codes");
  if (!codes.is_array()) return out;
  bool first = true;
  for (const Json& code : codes) {
    if (!code.is_string()) continue;
    if (!first) out += '\n';
    out += code.get_ref<const std::string&>();
    first = false;
  }
  return out;
}

std::string percent_encoded(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Three output characters per byte is the worst case, so the buffer never has to grow while a
  // secret is being written into it.
  out.reserve(text.size() * 3);
  // The byte must be unsigned: a UTF-8 byte such as 0xD0 would be negative as a signed char and `c
  // >> 4` would index before the table. Here it gives digits 13 and 0, so "%D0"; a space gives
  // "%20".
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

// The label is encoded, so "a:b" becomes "a%3Ab" and cannot be confused with the colon that
// divides issuer and account. The result contains the secret, and wiping it is the caller's duty.
std::string totp_provisioning_uri(std::string_view label, std::string_view secret) {
  std::string uri = "otpauth://totp/Kestrune:";
  uri += percent_encoded(label);
  uri += "?secret=";
  std::string encoded_secret = percent_encoded(secret);
  uri += encoded_secret;
  wipe_secret(encoded_secret);
  uri += "&issuer=Kestrune&algorithm=SHA1&digits=6&period=30";
  return uri;
}

std::optional<RgbaImage> totp_qr_image(const std::string& secret, const std::string& label) {
  std::string uri = totp_provisioning_uri(label, secret);
  // Version 0 lets the library take the smallest symbol that holds the link, and the final 1 keeps
  // upper and lower case apart. The link is wiped before the null check, so the failing path
  // clears it too.
  QRcode* code = QRcode_encodeString(uri.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  wipe_secret(uri);
  if (!code) return std::nullopt;
  const int n = code->width;
  RgbaImage image;
  image.width = image.height = n + 2 * QR_QUIET_ZONE;
  // Starts as opaque white, which already gives the margin and the light modules; the loop only
  // has to blacken the dark ones and leaves alpha at 255.
  image.rgba.assign(static_cast<std::size_t>(image.width) * image.height * 4, 0xFF);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // libqrencode keeps the colour in the lowest bit of each module byte, with other facts about
      // the module in the higher bits, so comparing the whole byte would be wrong.
      if (!(code->data[y * n + x] & 1)) continue;
      // Shifts the module past the margin and turns it into a byte offset. With n = 45 the picture
      // is 53 pixels wide, and module (0, 0) lands on pixel (4, 4), at (4 * 53 + 4) * 4 = 864.
      const std::size_t at = (static_cast<std::size_t>(y + QR_QUIET_ZONE) * image.width + (x + QR_QUIET_ZONE)) * 4;
      image.rgba[at] = image.rgba[at + 1] = image.rgba[at + 2] = 0;
    }
  // The modules spell the secret out as well.
  wipe_bytes(code->data, static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  QRcode_free(code);
  return image;
}

void draw_otp_field(AppState& app) {
  captioned_field("Код 2FA или резервный код", app.sign_in_code, "6 цифр из приложения", true);
}

void draw_account_security(AppState& app, float width) {
  const SecurityView security = read_security(json_at(app.server_state, "security"));
  section_caption("БЕЗОПАСНОСТЬ");
  if (security.mfa)
    text_line("2FA включена  ·  резервных кодов осталось " + std::to_string(security.backups), TEXT_SIZE, COLOR_GREEN);
  // The buttons only record a choice, and the dialog opens after the last one is drawn, so one
  // frame opens at most one dialog.
  const char* command = nullptr;
  if (security.mfa) {
    if (themed_button("Отключить 2FA", theme_surface_color(), width)) command = "factor_disable";
    if (themed_button("Выпустить резервные коды 2FA", theme_surface_color(), width)) command = "factor_replace";
  } else if (themed_button("Подключить двухфакторный вход", theme_surface_color(), width)) {
    command = "factor_begin";
  }
  if (themed_button(security.recovery ? "Заменить ключ восстановления пароля" : "Создать ключ восстановления пароля",
                    theme_surface_color(), width))
    command = "recovery_key";
  if (command) open_factor_check(app, command);
}

void draw_factor_check_dialog(AppState& app, const DialogFrame& frame) {
  const std::string command = json_text(frame.data, "cmd");
  text_line(factor_explanation(command), TEXT_SIZE, TEXT_NORMAL);
  captioned_field("Текущий пароль", app.dialog_texts[0], "Пароль", true);
  // Without 2FA no code is asked for, and the request carries the field as open_factor_check left
  // it, wiped.
  if (read_security(json_at(app.server_state, "security")).mfa) draw_otp_field(app);
  if (!themed_button("Продолжить", theme_accent_strong_color(), frame.width)) return;
  if (!is_factor_command(command)) {
    // Only the four account commands ever carry the password.
    wipe_secret(app.dialog_texts[0]);
    wipe_secret(app.sign_in_code);
    close_dialog(app);
    return;
  }
  // The request has to be built before the wipes, since it takes its values from these fields.
  // Nothing here closes the dialog, so it stays up with empty fields.
  send_request(app, factor_request(command, app.dialog_texts[0], app.sign_in_code));
  wipe_secret(app.dialog_texts[0]);
  wipe_secret(app.sign_in_code);
}

void draw_factor_setup_dialog(AppState& app, const DialogFrame& frame) {
  text_line("Отсканируйте QR-код в приложении-аутентификаторе и введите шесть цифр. Настройка доступна 10 минут.",
            TEXT_SIZE, TEXT_NORMAL);
  add_space(QR_GAP);
  if (const Texture* qr = app.textures.find(QR_TEXTURE)) {
    // A texture 53 pixels wide is drawn 185.5 points wide. The max below keeps a picture wider
    // than the dialog at the left edge instead of pushing it out of view.
    const ImVec2 size(qr->width * QR_POINTS_PER_PIXEL, qr->height * QR_POINTS_PER_PIXEL);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((frame.width - size.x) / 2, 0.0f));
    ImGui::Image(qr->imgui_id(), size);
  }
  if (themed_button("Скопировать секрет для ручного ввода", theme_surface_color(), frame.width)) {
    // Only this local copy is wiped; the secret stays in the dialog's data, so the button works
    // again on a second press.
    std::string secret = json_text(frame.data, "secret");
    ImGui::SetClipboardText(secret.c_str());
    wipe_secret(secret);
  }
  captioned_field("Код подтверждения", app.sign_in_code, "6 цифр", true);
  if (themed_button("Подключить 2FA", theme_accent_strong_color(), frame.width)) {
    send_request(app, factor_confirm_request(app.sign_in_code));
    // A refused code leaves an empty field for the next try, while the QR picture and the secret
    // remain on screen.
    wipe_secret(app.sign_in_code);
  }
}

void draw_factor_codes_dialog(AppState& app, const DialogFrame& frame) {
  // One dialog serves both results: the flag changes the wording, while the recovery key is read
  // from "codes" just as backup codes are.
  const bool recovery = json_bool_or(frame.data, "recovery", false);
  label(
      bold_text(recovery ? "Одноразовый ключ восстановления пароля" : "Резервные коды 2FA", HEADING_SIZE, COLOR_GREEN));
  text_line(recovery ? "Этот ключ заменяет забытый пароль. Если включена 2FA, потребуется также код из приложения или "
                       "резервный код."
                     : "Используйте один код вместо кода из приложения. Каждый подходит для одного входа с вашим "
                       "паролем.",
            TEXT_SIZE, TEXT_NORMAL);
  add_space(CODES_GAP);
  filled_card(frame.width, CODES_MARGIN, theme_background_color(), CODES_ROUNDING, [&] {
    // Draws straight from the JSON strings, without further copies to wipe, and skips non-strings
    // as joined_codes does, so the copied text has the same lines as the card.
    const Json& codes = json_at(frame.data, "codes");
    if (codes.is_array())
      for (const Json& code : codes)
        if (code.is_string()) ImGui::TextUnformatted(code.get_ref<const std::string&>().c_str());
  });
  add_space(CODES_GAP);
  text_line("Сохраните в менеджере паролей. После закрытия эти данные будут недоступны.", NOTE_SIZE, TEXT_MUTED);
  if (themed_button("Скопировать", theme_surface_color(), frame.width)) {
    std::string text = joined_codes(frame.data);
    ImGui::SetClipboardText(text.c_str());
    wipe_secret(text);
    set_notice(app, "Скопировано в буфер обмена");
  }
  if (themed_button("Готово", theme_accent_strong_color(), frame.width)) close_dialog(app);
}

void draw_password_dialog(AppState& app, const DialogFrame& frame) {
  // Slot 0 holds the current password and slot 1 the new one, in the order password_request takes
  // them. The recovery dialog uses slot 0 for the new password instead.
  captioned_field("Текущий пароль", app.dialog_texts[0], "Пароль аккаунта", true);
  captioned_field("Новый пароль", app.dialog_texts[1], "От 8 символов", true);
  if (read_security(json_at(app.server_state, "security")).mfa) draw_otp_field(app);
  text_line("После смены пароля потребуется войти заново.", NOTE_SIZE, TEXT_MUTED);
  if (themed_button("Изменить пароль", theme_accent_strong_color(), frame.width))
    send_and_close_dialog(app, password_request(app.dialog_texts[0], app.dialog_texts[1], app.sign_in_code));
}

void draw_recover_dialog(AppState& app, const DialogFrame& frame) {
  captioned_field("Логин", app.sign_in_login, "Логин Kestrune", false);
  captioned_field("Ключ восстановления", app.recovery_key_text, "32 символа", true);
  captioned_field("Новый пароль", app.dialog_texts[0], "Не менее 8 символов", true);
  captioned_field("Код 2FA или резервный код", app.sign_in_code, "6 цифр из приложения", true);
  text_line(
      "Укажите 2FA только если подключали её. Для восстановления нужен заранее созданный ключ из раздела «Аккаунт».",
      NOTE_SIZE, TEXT_MUTED);
  // While a request is under way the fields stay visible but the button is gone, so it cannot be
  // sent twice. Nothing in this dialog clears the flag again.
  if (app.busy) return;
  if (themed_button("Сменить пароль и войти", theme_accent_strong_color(), frame.width)) {
    app.busy = true;
    // The key and the login are trimmed, since pasted text often brings spaces or a line feed; the
    // password and the code go as typed. Only the trimmed copy of the key is wiped here, and the
    // field keeps its text.
    std::string key = trim_white_space(app.recovery_key_text);
    send_request(app, recover_request(trim_white_space(app.sign_in_login), app.dialog_texts[0], app.sign_in_code, key));
    wipe_secret(key);
  }
}
