// Desktop notifications through the session bus's notification server
// (org.freedesktop.Notifications). One connection belongs to one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The name notifications are shown under, and the installed desktop entry
// and icon that give them (and kestrune:// links) a home.
inline constexpr const char* NOTIFICATION_APP_NAME = "Kestrune";
inline constexpr const char* DESKTOP_ENTRY_NAME = "kestrune";
// How long one call to the notification server may take.
inline constexpr std::chrono::milliseconds NOTIFICATION_CALL_TIMEOUT{2500};

struct DesktopNotification {
  std::string summary;  // plain text
  std::string body;     // plain text; escaped here when the server reads markup
  // The server's id of an earlier notification this one replaces (0: none).
  std::uint32_t replaces_id = 0;
};

class NotificationServer {
 public:
  virtual ~NotificationServer() = default;
  // Shows one notification, silently; the server's id for it, or nothing when
  // the call failed, timed out or a text is not valid UTF-8.
  virtual std::optional<std::uint32_t> show(const DesktopNotification& notification) = 0;
};

// A private connection to the session bus (or to the bus at `address`);
// nothing when there is no bus.
std::unique_ptr<NotificationServer> connect_notification_server(const std::string& address = {});

// The text with "&", "<" and ">" written as entities, "&" first so that the
// entities made later are not escaped again; quotes pass unchanged (the
// markup only has element content).
std::string escape_notification_markup(std::string_view text);
