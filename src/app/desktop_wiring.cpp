/*
 * Connects the DesktopControls interface to hotkeys, extra windows, notifications, the file dialog
 * and the clipboard. Most methods forward to a free function, while the object itself keeps the
 * window host, the file dialog and the foreground process reader for its whole life. The host may
 * be null; the window methods then do nothing or return a default result, and the rest work
 * without it. The shortcut thread belongs to the AppState, not to this object.
 */
#include "app/desktop_wiring.h"

#include "app/overlay_wiring.h"
#include "chat/composer/composer_clipboard.h"
#include "desktop/alerts.h"
#include "desktop/hotkeys.h"
#include "desktop/overlay_settings.h"
#include "dialogs/account_security.h"
#include "platform/file_dialog.h"
#include "platform/foreground_process.h"
#include "state/app_state.h"

namespace {
class LiveDesktopControls final : public DesktopControls {
 public:
  // The host is shared with the caller, while the file dialog is created once here and owned by
  // this object alone.
  explicit LiveDesktopControls(std::shared_ptr<ExtraWindowHost> host)
      : host_(std::move(host)), files_(make_system_file_dialog()) {}

  // The :: picks the free function; the bare name would resolve to this method and recurse. The
  // other methods that share a name with their target rely on the same prefix.
  void handle_hotkey(AppState& app, std::int64_t virtual_key) override { ::handle_hotkey(app, virtual_key); }
  bool spawn_voice_shortcuts(AppState& app, bool keys, bool chat) override {
    // The new thread is created before the assignment releases one already held. A null result
    // means no thread was started, which the return value reports as false.
    app.hotkey_thread = ::spawn_voice_shortcuts(app.events, keys, chat);
    return app.hotkey_thread != nullptr;
  }
  void stop_voice_shortcuts(AppState& app) override { app.hotkey_thread.reset(); }
  std::optional<std::pair<bool, bool>> voice_shortcut_flags(const AppState& app) override {
    // No value means that no shortcut thread exists, which differs from a running thread with both
    // flags off.
    if (!app.hotkey_thread) return std::nullopt;
    return std::pair{app.hotkey_thread->keys, app.hotkey_thread->chat};
  }
  void show_hud(AppState& app) override {
    if (host_) show_hud_window(*host_, app);
  }
  void show_quick_panel(AppState& app) override {
    if (host_) show_quick_panel_window(*host_, app);
  }
  PopoutResult show_popout_viewer(AppState& app, const std::string& title) override {
    // Without a host the caller gets a default PopoutResult, so it needs no null check of its own.
    return host_ ? show_popout_window(*host_, app, title) : PopoutResult{};
  }
  void draw_overlay_settings(AppState& app, float width) override { ::draw_overlay_settings(app, width); }
  void notify_incoming_message(AppState& app, const nlohmann::json& post, std::int64_t room) override {
    ::notify_incoming_message(app, post, room);
  }
  std::optional<std::string> foreground_process_image() override { return foreground_.foreground_image(); }
  // Hands out a reference to the dialog this object owns, so it must not be kept beyond the life
  // of the controls.
  FileDialog& file_dialog() override { return *files_; }
  std::optional<RgbaImage> clipboard_image() override { return read_clipboard_image(); }
  std::optional<RgbaImage> totp_qr_image(const std::string& secret, const std::string& account) override {
    return ::totp_qr_image(secret, account);
  }

 private:
  std::shared_ptr<ExtraWindowHost> host_;
  std::unique_ptr<FileDialog> files_;
  ForegroundProcessReader foreground_;
};
}  // namespace

std::shared_ptr<DesktopControls> make_desktop_controls(std::shared_ptr<ExtraWindowHost> host) {
  return std::make_shared<LiveDesktopControls>(std::move(host));
}
