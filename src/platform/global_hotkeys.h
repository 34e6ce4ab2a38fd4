// System-wide Ctrl+Shift key combinations: a thread of their own grabs the
// keys on the root window of its own X connection (in every combination of
// CapsLock and NumLock, which X counts as modifiers) and reports each press
// until it is stopped. A combination another program holds is reported as
// taken; the others still work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GlobalHotkeyCallbacks {
  // Called on the hot-key thread with the key's code (the upper-case letter);
  // held keys that repeat are reported once.
  std::function<void(std::uint8_t code)> pressed;
  // Called on the hot-key thread, once per key that another program holds.
  std::function<void(std::uint8_t code)> taken;
};

class GlobalHotkeys {
 public:
  // Starts the thread `thread_name` that grabs Ctrl+Shift and each of
  // `codes` (letters "A".."Z" and digits "0".."9"), in order. Nothing when the
  // thread could not start.
  static std::unique_ptr<GlobalHotkeys> start(const std::string& thread_name, std::vector<std::uint8_t> codes,
                                              GlobalHotkeyCallbacks callbacks);
  // Stops the thread and waits until it has let go of its keys.
  ~GlobalHotkeys();
  GlobalHotkeys(const GlobalHotkeys&) = delete;
  GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

  struct Running;

 private:
  explicit GlobalHotkeys(std::unique_ptr<Running> running);
  std::unique_ptr<Running> running_;
};
