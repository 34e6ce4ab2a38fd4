#include "app/desktop_wiring.h"

#include <memory>

#include "desktop/alerts.h"
#include "desktop/hotkeys.h"
#include "platform/foreground_process.h"
#include "state/app_state.h"

void install_desktop_hooks(ServiceHooks& services) {
  services.notify_incoming_message = notify_incoming_message;
  services.handle_hotkey = handle_hotkey;
  services.spawn_voice_shortcuts = [](AppState& app, bool keys, bool chat) {
    app.hotkey_thread = spawn_voice_shortcuts(app.events, keys, chat);
    return app.hotkey_thread != nullptr;
  };
  services.stop_voice_shortcuts = [](AppState& app) { app.hotkey_thread.reset(); };
  services.voice_shortcut_flags = [](const AppState& app) -> std::optional<std::pair<bool, bool>> {
    if (!app.hotkey_thread) return std::nullopt;
    return std::pair{app.hotkey_thread->keys, app.hotkey_thread->chat};
  };
  auto reader = std::make_shared<ForegroundProcessReader>();
  services.foreground_process_image = [reader] { return reader->foreground_image(); };
}
