// System-wide Ctrl+Shift keys on Windows: RegisterHotKey on a thread of its
// own, whose message loop reports WM_HOTKEY until it is told to quit.
#include "platform/global_hotkeys.h"

#include <windows.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/win32_text.h"

// thread_id is filled in by start once the thread has reported it, and the destructor needs it to
// address the quit message.
struct GlobalHotkeys::Running {
  std::thread thread;
  std::atomic<DWORD> thread_id{0};
};

GlobalHotkeys::GlobalHotkeys(std::unique_ptr<Running> running) : running_(std::move(running)) {}

std::unique_ptr<GlobalHotkeys> GlobalHotkeys::start(const std::string& thread_name, std::vector<std::uint8_t> codes,
                                                    GlobalHotkeyCallbacks callbacks) {
  auto running = std::make_unique<Running>();
  // The thread writes to this local by reference, so start must not return before ready.get() has
  // delivered the id.
  std::promise<DWORD> started;
  auto ready = started.get_future();
  try {
    running->thread = std::thread([name = utf8_to_wide(thread_name), codes = std::move(codes),
                                   callbacks = std::move(callbacks), &started]() mutable {
      name_this_thread(name);
      MSG message;
      // Makes the thread's message queue before anyone posts to it.
      PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
      started.set_value(GetCurrentThreadId());
      std::vector<int> registered;
      for (std::size_t i = 0; i < codes.size(); ++i) {
        // Ids are positions plus one: for codes "A", "C" the second key gets id 2, and a WM_HOTKEY
        // with wParam 2 leads back to index 1, "C".
        const int id = static_cast<int>(i) + 1;
        // MOD_NOREPEAT: a held key is reported once.
        if (RegisterHotKey(nullptr, id, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, codes[i])) registered.push_back(id);
        else if (callbacks.taken) callbacks.taken(codes[i]);
      }
      // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message != WM_HOTKEY) continue;
        // An id of zero or below wraps to a huge index, which the range check drops.
        const auto index = static_cast<std::size_t>(message.wParam) - 1;
        if (index < codes.size() && callbacks.pressed) callbacks.pressed(codes[index]);
      }
      // Windows ties these registrations to the registering thread, so they are undone here and
      // not in the destructor.
      for (int id : registered) UnregisterHotKey(nullptr, id);
    });
  } catch (const std::system_error&) {
    return nullptr;
  }
  running->thread_id = ready.get();
  return std::unique_ptr<GlobalHotkeys>(new GlobalHotkeys(std::move(running)));
}

GlobalHotkeys::~GlobalHotkeys() {
  if (!running_ || !running_->thread.joinable()) return;
  PostThreadMessageW(running_->thread_id, WM_QUIT, 0, 0);
  running_->thread.join();
}
