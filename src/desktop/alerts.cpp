/*
 * Decides whether an incoming message is announced and prepares the texts. decide_message_alert
 * only reads the state and returns the wanted notice and toast, and notify_incoming_message
 * carries them out. The general silencing rules come first, then the author and the room, and the
 * message text is scanned for mentions only at the mentions level. Names and texts are stripped of
 * control characters before they are shortened, so the length limits apply to the cleaned text.
 */
#include "desktop/alerts.h"

#include "base/json_access.h"
#include "base/utf8.h"
#include "desktop/toast_worker.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/settings.h"
#include "ui/text_fit.h"

namespace {
constexpr std::int64_t AVAILABILITY_DO_NOT_DISTURB = 2;
// Longest name, text and file name of a notice, in characters, "…" included.
constexpr std::size_t NAME_CHARS = 32;
constexpr std::size_t TEXT_CHARS = 85;
constexpr std::size_t FILE_CHARS = 50;

bool is_token_char(char c) {
  // "@" counts as part of a token, so "mail@here" is one token starting with "m" and mentions
  // nobody.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '_';
}

// Bytes outside A to Z pass unchanged, so letters beyond ASCII must match exactly.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool is_mention(std::string_view token, std::string_view login) {
  if (token.size() < 2 || token[0] != '@') return false;
  const std::string_view name = token.substr(1);
  // These two words are compared with their case, unlike the login: "@Here" does not address
  // everybody.
  if (name == "here" || name == "everyone") return true;
  return !login.empty() && equal_folded(name, login);
}

// At most `chars` characters with the "…" counted in.
std::string shorten(std::string_view text, std::size_t chars) { return ellipsize(text, chars - 1); }

bool is_set(const Json& settings, std::string_view key) { return json_bool_or(settings, key, false); }

std::string own_login(const AppState& app) {
  return app.model.login(app.own_uid);
}

bool is_blocked(const AppState& app, const Json& author) {
  const auto id = json_as_i64(author);
  // An author id that cannot be read as a number counts as not blocked.
  return id && app.model.is_blocked(*id);
}

// Room ids are positive: 0 names no room.
bool room_listed(const AppState& app, std::int64_t room) {
  return room != 0 && app.model.room(room) != nullptr;
}
}  // namespace

bool mentions_user(std::string_view body, std::string_view login) {
  std::size_t i = 0;
  // Alternates between skipping separators and taking a token. In "Привет, @anna!" the Cyrillic
  // bytes, comma and space are skipped, and "@anna" matches the login "Anna".
  while (i < body.size()) {
    while (i < body.size() && !is_token_char(body[i])) ++i;
    std::size_t end = i;
    while (end < body.size() && is_token_char(body[end])) ++end;
    if (end > i && is_mention(body.substr(i, end - i), login)) return true;
    i = end;
  }
  return false;
}

std::string notification_line(std::string_view text) {
  std::string clean = utf8_without_format_characters(text);
  std::string out;
  out.reserve(clean.size());
  for (std::size_t at = 0; at < clean.size();) {
    const Utf8Char c = utf8_decode(clean, at);
    const bool control = c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F);
    // Each control character gives its own space, so a CR LF pair becomes two.
    if (control) out += ' ';
    else out.append(clean, at, c.length);
    at += c.length;
  }
  return out;
}

std::optional<MessageAlert> decide_message_alert(const AppState& app, const Json& post, std::int64_t room,
                                                 bool window_focused) {
  const Json& settings = app.settings;
  // This setting silences only while a game is detected; the next one silences regardless.
  if (is_set(settings, "game_silent") && !app.detected_game.empty()) return std::nullopt;
  if (is_set(settings, "silent")) return std::nullopt;
  // A missing or unreadable value compares unequal to the number, so it does not silence.
  if (json_as_i64(json_at(settings, "availability")) == AVAILABILITY_DO_NOT_DISTURB) return std::nullopt;
  if (is_blocked(app, json_at(post, "uid"))) return std::nullopt;
  if (!room_listed(app, room)) return std::nullopt;
  const std::int64_t level = room_notify_level(app, room);
  if (level == NOTIFY_NONE) return std::nullopt;
  const std::string_view body = json_str(post, "body");
  // reply_to is compared with the user's id, so a reply to the user is announced without any
  // mention. Levels other than the two tested here announce everything.
  if (level == NOTIFY_MENTIONS && json_i64(post, "reply_to") != app.own_uid && !mentions_user(body, own_login(app)))
    return std::nullopt;

  const std::string name = shorten(notification_line(json_str(post, "author")), NAME_CHARS);
  std::string text;
  if (!body.empty()) {
    // The raw body is tested, so a spoiler marker beyond the length limit still hides the text, in
    // the notice as well as the toast.
    text = body.find("||") != std::string_view::npos ? "[Спойлер]" : shorten(notification_line(body), TEXT_CHARS);
  } else {
    text = shorten(notification_line(json_str(post, "filename")), FILE_CHARS);
  }
  MessageAlert alert;
  alert.notice = name + " · " + text;
  // Focus and screen capture hold back only the toast; the notice inside the app is still
  // returned.
  if (is_set(settings, "desktop") && !window_focused && !app.screen_capture) {
    // Without the preview setting the toast names neither the sender nor the text.
    if (is_set(settings, "preview_alert")) alert.toast.emplace(name, text);
    else alert.toast.emplace("Kestrune", "Новое сообщение");
  }
  return alert;
}

void notify_incoming_message(AppState& app, const Json& post, std::int64_t room) {
  // The focus callback may be unset, which counts as not focused and so permits a toast.
  const bool focused = app.gui.window_focused && app.gui.window_focused();
  auto alert = decide_message_alert(app, post, room, focused);
  if (!alert) return;
  app.notice = Notice{alert->notice, app.now()};
  if (alert->toast) spawn_toast_worker(app, ToastRequest{alert->toast->first, alert->toast->second, room}, app.events);
}
