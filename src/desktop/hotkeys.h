// The call's global hot keys: Ctrl+Shift+M, D, O, S and P control the call
// from any program while the user is in a voice room, Ctrl+Shift+Y opens or
// closes the quick panel. The thread "voice-shortcuts" holds the keys and
// posts {"t":"hotkey","id":code}; the interface applies them with
// handle_hotkey.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/events.h"
#include "state/hotkey_codes.h"

struct AppState;
class GlobalHotkeys;

// The running "voice-shortcuts" thread as the record holds it.
struct HotkeyThread {
  bool keys = false;  // it holds M, D, O, S and P
  bool chat = false;  // it holds Y
  std::unique_ptr<GlobalHotkeys> grabs;
  ~HotkeyThread();
};

// The keys a thread grabs, in order: M, D, O, S, P with `keys`, then Y with `chat`.
std::vector<std::uint8_t> voice_shortcut_keys(bool keys, bool chat);

// "Ctrl+Shift+{letter} уже занято".
std::string hotkey_taken_text(std::uint8_t code);

// Starts the thread; nothing when it could not start. Dropping the result
// stops the thread and waits for it.
std::shared_ptr<HotkeyThread> spawn_voice_shortcuts(UiEventSink sink, bool keys, bool chat);

// Applies one key on the interface thread; only the low 8 bits count.
void handle_hotkey(AppState& app, std::int64_t code);
