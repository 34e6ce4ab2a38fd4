/*
 * Puts a real window on the X display and gives tests what they need to share it: a source
 * describing the window or a camera, and a channel whose receiving end they poll for engine
 * events. The owner's pid goes into both the window's property and its source, so the two agree
 * until a test alters one.
 */
#include "share_fixtures.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "media/video_frame_store.h"
#include "platform/screen_capture.h"

using namespace std::chrono_literals;

ShareableWindow::ShareableWindow(unsigned width, unsigned height, std::string name, unsigned long background,
                                 pid_t owner)
    : display_(XOpenDisplay(nullptr)), name_(std::move(name)), owner_(owner) {
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0, background);
  XStoreName(display_, window_, name_.c_str());
  // Xlib reads format 32 property data as an array of long, even where long has 64 bits, so the
  // pid is widened first.
  long pid = long(owner);
  XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XMapWindow(display_, window_);
  XSync(display_, False);
  for (int i = 0; i < 100 && !is_shareable_window(window_); ++i) std::this_thread::sleep_for(30ms);
}

ShareableWindow::~ShareableWindow() {
  close();
  XCloseDisplay(display_);
}

void ShareableWindow::close() {
  // Zero marks a window already destroyed, so the destructor can call this again after a test has
  // closed it.
  if (!window_) return;
  XDestroyWindow(display_, window_);
  XSync(display_, False);
  window_ = 0;
}

ShareSource ShareableWindow::source() const {
  ShareSource s;
  s.kind = 1;
  s.window = window_;
  s.process_id = std::uint32_t(owner_);
  s.name = name_;
  return s;
}

ShareSource camera_source(std::string name, std::string id) {
  ShareSource s;
  s.kind = 2;
  s.name = std::move(name);
  s.camera_id = std::move(id);
  return s;
}

EngineEvents::EngineEvents() {
  auto [tx, r] = make_ui_event_channel();
  sink = UiEventSink{tx, std::make_shared<VideoFrameStore>(), [] {}};
  rx = std::move(r);
}

std::optional<nlohmann::json> EngineEvents::next(const std::string& t, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Events of other types are taken off the queue and dropped, so a test must wait for events in
    // the order they are posted.
    while (auto e = rx.try_recv())
      if (auto* local = std::get_if<LocalEvent>(&*e); local && local->value.value("t", "") == t) return local->value;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}
