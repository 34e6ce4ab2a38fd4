// Notifications on Windows. Toasts need WinRT, which mingw-w64 does not
// offer, so the shell's notification-area balloon stands in: one hidden
// window of ours owns the icon, and each notification is a balloon on it.
#include "platform/desktop_notifications.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "base/utf8.h"
#include "platform/win32_text.h"

namespace {
constexpr UINT ICON_ID = 1;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window, message, w, l);
}

// Copies at most `capacity - 1` characters, never splitting a surrogate pair.
void copy_text(wchar_t* to, std::size_t capacity, const std::wstring& text) {
  std::size_t n = std::min(text.size(), capacity - 1);
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  text.copy(to, n);
  to[n] = L'\0';
}

class BalloonServer final : public NotificationServer {
 public:
  BalloonServer() {
    WNDCLASSW type{};
    type.lpfnWndProc = window_procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"KestruneNotifications";
    RegisterClassW(&type);
    window_ = CreateWindowExW(0, type.lpszClassName, L"Kestrune", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance,
                              nullptr);
    if (!window_) return;
    NOTIFYICONDATAW icon = base();
    icon.uFlags = NIF_ICON | NIF_TIP;
    icon.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!icon.hIcon) icon.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    copy_text(icon.szTip, std::size(icon.szTip), utf8_to_wide(NOTIFICATION_APP_NAME));
    added_ = Shell_NotifyIconW(NIM_ADD, &icon) != 0;
  }
  ~BalloonServer() override {
    if (added_) {
      NOTIFYICONDATAW icon = base();
      Shell_NotifyIconW(NIM_DELETE, &icon);
    }
    if (window_) DestroyWindow(window_);
  }
  bool ready() const { return added_; }

  std::optional<std::uint32_t> show(const DesktopNotification& notification) override {
    if (!utf8_is_valid(notification.summary) || !utf8_is_valid(notification.body)) return std::nullopt;
    NOTIFYICONDATAW icon = base();
    icon.uFlags = NIF_INFO;
    icon.dwInfoFlags = NIIF_USER | NIIF_NOSOUND;
    copy_text(icon.szInfoTitle, std::size(icon.szInfoTitle), utf8_to_wide(notification.summary));
    copy_text(icon.szInfo, std::size(icon.szInfo), utf8_to_wide(notification.body));
    if (!Shell_NotifyIconW(NIM_MODIFY, &icon)) return std::nullopt;
    // One balloon at a time: a new one replaces the last, so ids only count.
    return ++shown_;
  }

 private:
  NOTIFYICONDATAW base() const {
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window_;
    icon.uID = ICON_ID;
    return icon;
  }
  HWND window_ = nullptr;
  bool added_ = false;
  std::uint32_t shown_ = 0;
};
}  // namespace

std::unique_ptr<NotificationServer> connect_notification_server(const std::string&) {
  auto server = std::make_unique<BalloonServer>();
  if (!server->ready()) return nullptr;
  return server;
}
