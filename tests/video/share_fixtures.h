// What the share engine's tests stand on: a mapped window on the test
// display that the engine can capture, camera sources, the engine's events
// read back, and a wait for what another thread makes true.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "base/events.h"
#include "video/screen_session.h"

struct _XDisplay;

// A plain window named `name`, filled with `background` and owned (its
// _NET_WM_PID) by `owner`; shareable once the constructor returns.
class ShareableWindow {
 public:
  ShareableWindow(unsigned width, unsigned height, std::string name, unsigned long background, pid_t owner = getppid());
  ~ShareableWindow();
  ShareableWindow(const ShareableWindow&) = delete;
  ShareableWindow& operator=(const ShareableWindow&) = delete;
  // Destroys the window now, as the program that owns it closing it would.
  void close();
  ShareSource source() const;

 private:
  _XDisplay* display_;
  unsigned long window_ = 0;
  std::string name_;
  pid_t owner_;
};

// A camera as the share dialog lists it (kind 2).
ShareSource camera_source(std::string name, std::string id);

// A sink for the share engine's events and its receiving end.
struct EngineEvents {
  UiEventSink sink;
  UiEventReceiver rx;
  EngineEvents();
  // The next local event of type `t`, waiting up to `timeout`.
  std::optional<nlohmann::json> next(const std::string& t,
                                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
};

// The bytes of a video chunk the sender queued; null for any other command.
inline const std::vector<std::uint8_t>* queued_video_chunk(const NetCommand& command) {
  auto* video = std::get_if<OutgoingVideo>(&command);
  return video ? &video->bytes : nullptr;
}

template <class F>
bool wait_for(F&& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}
