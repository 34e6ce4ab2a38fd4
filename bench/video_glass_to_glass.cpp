// Glass to glass on the real path, timed on the real clock: a moving 1080p
// picture painted on the X display (DISPLAY, 1920 x 1080) carries the time it
// was painted in black and white blocks; alice shares that monitor (capture,
// composition, H.264, her video socket to the loopback service), boris
// watches her (his video socket, router, reassembly, decoding, the frame
// store), and a reader takes boris's pictures out of the store as the
// interface does and reads the time back. Prints one line: painted and
// delivered frames a second and the delay p50 / p95 / max.
//   bench_video_glass_to_glass [seconds] [label]
// scripts/video_latency.sh runs it once quiet and once with stress-ng.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "moving_frame.h"
#include "net/video_socket_ws.h"
#include "session_harness.h"
#include "video/screen_session.h"
#include "video/video_router.h"

// Last: Xlib's macros (None, Bool, Status) would reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t W = MOVING_FRAME_W, H = MOVING_FRAME_H;
constexpr int CODE_BITS = 24;      // milliseconds since the start: hours of room
constexpr int CODE_BLOCK = 32;     // pixels a bit: survives the encoder at any rate
constexpr auto PAINT_INTERVAL = std::chrono::microseconds(33'333);
constexpr auto WARM_UP = std::chrono::seconds(3);

const Clock::time_point START = Clock::now();

std::uint32_t now_code() {
  return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - START).count()) &
         ((1u << CODE_BITS) - 1);
}

// Row 0 carries the bits, row 1 their inverse, so a picture read wrongly
// (mixed frames, a block smeared by the encoder) is refused, not misread.
void stamp_code(std::vector<std::uint8_t>& bgra, std::uint32_t code) {
  for (int row = 0; row < 2; ++row)
    for (int bit = 0; bit < CODE_BITS; ++bit) {
      const bool on = ((code >> bit) & 1) != (row == 1);
      const std::uint8_t v = on ? 255 : 0;
      for (int y = row * CODE_BLOCK; y < (row + 1) * CODE_BLOCK; ++y)
        std::memset(&bgra[(std::size_t(y) * W + std::size_t(bit) * CODE_BLOCK) * 4], v, CODE_BLOCK * 4);
    }
}

std::optional<std::uint32_t> read_code(const I420Picture& p) {
  if (!p.complete() || p.width < 64 || p.height < 64) return std::nullopt;
  auto luma = [&](int bx, int row) {
    const std::uint32_t x = std::uint32_t((bx * CODE_BLOCK + CODE_BLOCK / 2) * std::uint64_t(p.width) / W);
    const std::uint32_t y = std::uint32_t((row * CODE_BLOCK + CODE_BLOCK / 2) * std::uint64_t(p.height) / H);
    return p.y()[std::size_t(y) * p.width + x];
  };
  std::uint32_t code = 0;
  for (int bit = 0; bit < CODE_BITS; ++bit) {
    const bool on = luma(bit, 0) >= 128, inverse = luma(bit, 1) >= 128;
    if (on == inverse) return std::nullopt;
    if (on) code |= 1u << bit;
  }
  return code;
}

// A window over the whole display, painted with the moving picture and the time.
class Painter {
 public:
  bool open() {
    XInitThreads();
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0;
    const int screen = DefaultScreen(display_);
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, W, H, 0, 24, InputOutput,
                            DefaultVisual(display_, screen), CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display_, window_);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XSync(display_, False);
    for (int i = 0; i < 8; ++i) frames_.push_back(moving_frame(i * 3));
    return true;
  }
  ~Painter() {
    if (!display_) return;
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  // Paints one frame and returns once the server has it.
  void paint(int step) {
    std::vector<std::uint8_t>& frame = frames_[std::size_t(step) % frames_.size()];
    stamp_code(frame, now_code());
    XImage* image = XCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(frame.data()), W, H, 32, int(W) * 4);
    XPutImage(display_, window_, gc_, image, 0, 0, 0, 0, W, H);
    image->data = nullptr;  // the pixels stay ours
    XDestroyImage(image);
    XSync(display_, False);
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_{};
  std::vector<std::vector<std::uint8_t>> frames_;
};

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

int fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  const std::string label = argc > 2 ? argv[2] : "run";
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X display of 1920 x 1080 (DISPLAY)\n");
    return 2;
  }
  Painter painter;
  if (!painter.open()) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  TempFolder home;
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  ::setenv("LOCALAPPDATA", home.path().c_str(), 1);
  LoopbackService service;
  SessionConfig config;
  config.base_url = service.base_url();
  config.extra_ca_file = service.ca_file().string();
  config.texts = shared_network_texts();
  config.spawn_video_socket = make_video_socket_factory();
  std::shared_ptr<VideoFrameStore> boris_frames;
  SessionConfig boris_config = config;
  boris_config.spawn_video_router = [&boris_frames](std::shared_ptr<VideoFrameStore> store,
                                                    std::function<void()> repaint) {
    boris_frames = store;
    return spawn_video_router(std::move(store), std::move(repaint));
  };

  TempFolder alice_home, boris_home;
  Client alice(alice_home.path(), config);
  Client boris(boris_home.path(), boris_config);
  for (auto [client, login, password] : {std::tuple{&alice, "alice", "alice-pass-1"},
                                         std::tuple{&boris, "boris", "boris-pass-2"}}) {
    if (client->events().next_type("login").is_null()) return fail("no sign-in form");
    client->send(login_request(login, password, "", ""));
    if (client->events().next_type("ready").is_null()) return fail("not signed in");
    client->send(join_voice_request(12, false, false, false));
    if (client->events().next_type("voice").is_null()) return fail("not in the voice room");
  }
  const std::int64_t alice_id = service.user_id("alice");
  boris.send(watch_request(alice_id, {}));
  // The service tells alice who watches her.
  if (alice.events().next_type("viewers").is_null() || !boris_frames) return fail("not watching");
  {
    std::lock_guard held(boris_frames->lock);
    boris_frames->watched = alice_id;
  }
  show_video_screens(*boris_frames, alice_id, {});

  std::atomic<bool> running{true};
  std::atomic<int> painted{0};
  std::thread paint_thread([&] {
    auto next = Clock::now();
    for (int step = 0; running.load(); ++step) {
      painter.paint(step);
      ++painted;
      next += PAINT_INTERVAL;
      const auto now = Clock::now();
      if (next < now) next = now;  // a late paint is not made up for
      std::this_thread::sleep_until(next);
    }
  });

  auto [ui_tx, ui_rx] = make_ui_event_channel();
  UiEventSink sink{ui_tx, nullptr, {}};
  ShareSource source;
  source.name = "bench";
  source.kind = 0;
  source.monitor = {0, 0, int(W), int(H)};
  ShareQuality quality;  // 1080 lines, 30 fps, 6 Mbit/s
  auto share = start_screen_share(source, quality, alice.requests(), sink, false, ShareComposition{});
  set_share_has_viewers(*share, true);

  // The reader: boris's pictures taken out of the store as the interface does.
  std::vector<double> delays;
  int delivered = 0, unreadable = 0;
  std::uint32_t last_code = ~0u;
  const auto measure_from = Clock::now() + WARM_UP;
  const auto measure_to = measure_from + std::chrono::seconds(seconds);
  int painted_at_start = 0;
  bool counting = false;
  while (Clock::now() < measure_to) {
    std::this_thread::sleep_for(2ms);
    const auto now = Clock::now();
    if (!counting && now >= measure_from) {
      counting = true;
      painted_at_start = painted.load();
    }
    std::map<std::int64_t, I420Picture> taken;
    {
      std::lock_guard held(boris_frames->lock);
      taken = std::exchange(boris_frames->frames, {});
    }
    auto it = taken.find(alice_id);
    if (it == taken.end() || !counting) continue;
    auto code = read_code(it->second);
    if (!code) {
      ++unreadable;
      continue;
    }
    if (*code == last_code) continue;
    last_code = *code;
    ++delivered;
    const std::uint32_t age = (now_code() - *code) & ((1u << CODE_BITS) - 1);
    delays.push_back(double(age));
  }
  const int painted_count = painted.load() - painted_at_start;
  std::uint64_t replaced = 0;
  {
    std::lock_guard held(boris_frames->lock);
    replaced = boris_frames->replaced;
  }
  const std::string status = share_status_text(*share);
  share.reset();
  running = false;
  paint_thread.join();

  std::printf("%-10s painted %5.1f/s  delivered %5.1f/s  delay p50 %4.0f ms  p95 %4.0f ms  max %4.0f ms"
              "  (%zu frames, %d unreadable, %llu replaced in the store; sender: %s)\n",
              label.c_str(), double(painted_count) / seconds, double(delivered) / seconds, percentile(delays, 0.5),
              percentile(delays, 0.95), delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()),
              delays.size(), unreadable, static_cast<unsigned long long>(replaced), status.c_str());
  if (delays.empty()) return fail("no picture came through");
  return 0;
}
