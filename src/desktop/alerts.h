// Message notifications: whether a new message by somebody else in a room the
// user is not reading is announced at all, the notice it raises, and the
// desktop notification it may hand to the toast worker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

struct AppState;

// Per-room notification levels (room_notify_level): 0 every message, 1 only
// mentions of the user and replies to them, 2 nothing.
inline constexpr std::int64_t NOTIFY_ALL = 0;
inline constexpr std::int64_t NOTIFY_MENTIONS = 1;
inline constexpr std::int64_t NOTIFY_NONE = 2;

// Whether `body` mentions the user `login`: a token (a run of ASCII letters,
// digits, "@" and "_") that starts with "@" followed by the login (ASCII case
// folded), or exactly "@here" or "@everyone". An empty login matches nothing.
bool mentions_user(std::string_view body, std::string_view login);

// The text of a notification line: control characters (C0, DEL and C1,
// line breaks included) become spaces, malformed bytes and format
// characters go.
std::string notification_line(std::string_view text);

struct MessageAlert {
  std::string notice;  // "{name} · {text}"
  // The desktop notification, when one is wanted.
  std::optional<std::pair<std::string, std::string>> toast;  // title, body
};

// Applies the notification rules to one new message in `room`, as the record
// stands; `window_focused` is whether the main window has the keyboard.
// Nothing when the message is not announced.
std::optional<MessageAlert> decide_message_alert(const AppState& app, const nlohmann::json& post, std::int64_t room,
                                                 bool window_focused);

// The dispatcher's hook for a new message of somebody else: sets the notice
// and queues the desktop notification that decide_message_alert asks for.
void notify_incoming_message(AppState& app, const nlohmann::json& post, std::int64_t room);
