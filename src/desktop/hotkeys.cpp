/*
 * Registers the chosen Ctrl+Shift keys on a helper thread and applies them to the call. The
 * thread's callbacks capture just the sink and post an event or an error text to it; handle_hotkey
 * later changes AppState from that event. Mute, deafen and pause end by applying the voice
 * settings and sending the voice state, so the engine and the room hear of the change together.
 */
#include "desktop/hotkeys.h"

#include "base/json_access.h"
#include "platform/global_hotkeys.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/permissions.h"

// Defined here, where GlobalHotkeys is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
HotkeyThread::~HotkeyThread() = default;

std::vector<std::uint8_t> voice_shortcut_keys(bool keys, bool chat) {
  std::vector<std::uint8_t> out;
  if (keys) out = {HOTKEY_MUTE, HOTKEY_DEAFEN, HOTKEY_HUD, HOTKEY_STOP_SHARE, HOTKEY_PAUSE_SHARE};
  if (chat) out.push_back(HOTKEY_QUICK_PANEL);
  return out;
}

std::string hotkey_taken_text(std::uint8_t code) {
  return std::string("Ctrl+Shift+") + static_cast<char>(code) + " уже занято";
}

std::shared_ptr<HotkeyThread> spawn_voice_shortcuts(UiEventSink sink, bool keys, bool chat) {
  GlobalHotkeyCallbacks callbacks;
  callbacks.pressed = [sink](std::uint8_t code) { post_ui_event(sink, {{"t", "hotkey"}, {"id", code}}); };
  callbacks.taken = [sink](std::uint8_t code) { post_ui_error(sink, hotkey_taken_text(code)); };
  auto grabs = GlobalHotkeys::start("voice-shortcuts", voice_shortcut_keys(keys, chat), std::move(callbacks));
  if (!grabs) return nullptr;
  auto thread = std::make_shared<HotkeyThread>();
  thread->keys = keys;
  thread->chat = chat;
  thread->grabs = std::move(grabs);
  return thread;
}

void handle_hotkey(AppState& app, std::int64_t code) {
  const auto key = static_cast<std::uint8_t>(code & 0xFF);
  const bool mic_test = app.mic_test_streams != nullptr;
  if (key == HOTKEY_QUICK_PANEL) {
    if (app.own_uid != 0 && json_bool_or(app.settings, "hud_chat", false) && !mic_test)
      app.quick_panel_open = !app.quick_panel_open;
    return;
  }
  // The remaining keys act on a call with no microphone test or voice recording running; otherwise
  // they change nothing.
  if (app.call_room == 0 || mic_test || app.voice_recorder) return;
  switch (key) {
    case HOTKEY_DEAFEN:
      if (const ModelRoom* room = app.model.room(app.call_room); room && room->server_deaf) return;
      app.deafened = !app.deafened;
      break;
    case HOTKEY_MUTE:
      if (!has_room_permission(app, app.call_room, PERM_SPEAK)) {
        set_notice(app, MIC_RESTRICTED_TEXT);
        return;
      }
      app.muted = !app.muted;
      break;
    case HOTKEY_HUD:
      app.hud_hidden = !app.hud_hidden;
      return;
    case HOTKEY_PAUSE_SHARE: {
      if (!app.screen_capture) return;
      // Missing flags count as not paused, so the press then asks for a pause.
      auto flags = app.controls.share->capture_flags(*app.screen_capture);
      app.controls.share->set_share_paused(*app.screen_capture, !(flags && flags->paused));
      break;
    }
    case HOTKEY_STOP_SHARE:
      if (app.screen_capture) app.controls.call->stop_screen_share(app);
      return;
    default:
      return;
  }
  apply_voice_settings(app.voice_engine, app.settings, app.muted, app.deafened);
  send_voice_state(app, app.call_room);
}
