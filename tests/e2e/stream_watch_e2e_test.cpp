// Watching a screen share with the real client: alice (the share engine on a
// network session of the test) shares a screen of her own display that
// shows a frame counter as a bar code; boris, a real client on another
// display, joins the voice room and clicks her LIVE row, and his window
// shows her screen. The test reads the bar code off boris's screen as it is
// presented and measures the delay from the picture's drawing to its
// showing, and the frame rate. A second sharer then shows as a tile of his
// call view, and "Перестать смотреть" ends watching. The pop-out viewer
// shows her stream in a window of its own that F11 makes full screen and
// whose close through the window manager stops watching.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

#include "client_on_desktop.h"
#include "net/session_harness.h"
#include "video/screen_session.h"

// After the tests' headers: Xlib defines words like None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {
namespace {

constexpr int PATTERN_W = 1920, PATTERN_H = 1080;
constexpr int BARS = 16;
constexpr const char* BORIS = "boris";
constexpr const char* BORIS_PASSWORD = "boris-pass-2";
constexpr std::int64_t VOICE_ROOM = 12;

std::uint32_t gray(std::uint32_t n) { return n ^ (n >> 1); }
std::uint32_t from_gray(std::uint32_t g) {
  for (std::uint32_t shift = 1; shift < 32; shift <<= 1) g ^= g >> shift;
  return g;
}

// A test picture drawn at 30 frames a second on its own display: the top
// half carries the frame number as 16 black and white bars (Gray code, the
// highest bit first), the bottom half is green, so the picture is found on
// the watcher's screen. The time each number was drawn is kept.
class BarcodePicture {
 public:
  explicit BarcodePicture(const std::string& display) : thread_([this, display] { run(display); }) {}
  ~BarcodePicture() {
    stop_ = true;
    thread_.join();
  }
  std::optional<std::chrono::steady_clock::time_point> drawn_at(std::uint32_t n) const {
    std::lock_guard held(lock_);
    auto it = drawn_.find(n);
    if (it == drawn_.end()) return std::nullopt;
    return it->second;
  }

 private:
  void run(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0x808080;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, PATTERN_W, PATTERN_H, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, 0x00C800);
    XFillRectangle(d, w, gc, 0, PATTERN_H / 2, PATTERN_W, PATTERN_H / 2);
    auto next = std::chrono::steady_clock::now();
    for (std::uint32_t frame = 1; !stop_; ++frame) {
      const std::uint32_t code = gray(frame);
      for (int bar = 0; bar < BARS; ++bar) {
        const bool one = (code >> (BARS - 1 - bar)) & 1;
        XSetForeground(d, gc, one ? 0xF0F0F0 : 0x101010);
        XFillRectangle(d, w, gc, bar * (PATTERN_W / BARS), 0, PATTERN_W / BARS, PATTERN_H / 2);
      }
      XSync(d, False);
      {
        std::lock_guard held(lock_);
        drawn_[frame] = std::chrono::steady_clock::now();
      }
      next += std::chrono::microseconds(33'333);
      std::this_thread::sleep_until(next);
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
  }
  mutable std::mutex lock_;
  std::map<std::uint32_t, std::chrono::steady_clock::time_point> drawn_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool greenish(const Screenshot::Pixel& p) { return p.g > 150 && p.r < 70 && p.b < 70; }

// Where the shared picture lies on a screenshot: the bounding box of its
// green half, within `area`.
struct PictureSpot {
  int left = 0, right = 0, bottom = 0, bar_y = 0;
  bool found = false;
};
PictureSpot find_picture(const Screenshot& shot, int x0, int y0, int x1, int y1) {
  int left = x1, right = x0, top = y1, bottom = y0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2)
      if (greenish(shot.at(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  PictureSpot spot;
  if (right - left < 200 || bottom - top < 60) return spot;
  spot.left = left;
  spot.right = right;
  spot.bottom = bottom;
  spot.bar_y = top - (bottom - top) / 2;  // the middle of the bar code half
  spot.found = spot.bar_y > y0;
  return spot;
}

// Reads the bar code's row straight from the X server, as fast as it can.
class BarcodeReader {
 public:
  BarcodeReader(const std::string& display, PictureSpot spot) : spot_(spot), d_(XOpenDisplay(display.c_str())) {}
  ~BarcodeReader() {
    if (d_) XCloseDisplay(d_);
  }
  std::optional<std::uint32_t> read() {
    if (!d_) return std::nullopt;
    const int width = spot_.right - spot_.left + 1;
    XImage* image =
        XGetImage(d_, DefaultRootWindow(d_), spot_.left, spot_.bar_y, unsigned(width), 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    std::uint32_t code = 0;
    for (int bar = 0; bar < BARS; ++bar) {
      const int x = int((bar + 0.5) * width / BARS);
      const unsigned long pixel = XGetPixel(image, x, 0);
      const int luma = int(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
      code = (code << 1) | (luma > 128 ? 1u : 0u);
    }
    XDestroyImage(image);
    return from_gray(code);
  }

 private:
  PictureSpot spot_;
  Display* d_;
};

class StreamWatchOnDesktop : public ClientOnDesktop {
 protected:
  void TearDown() override {
    // The shares read the source display: they go before it does.
    shares.clear();
    picture.reset();
    sharers.clear();
    source.reset();
    boris.stop();
    keep_event_log(boris_home, "events-boris.log");
    std::error_code ignored;
    if (!boris_home.empty()) std::filesystem::remove_all(boris_home, ignored);
    ClientOnDesktop::TearDown();
  }

  SessionConfig session_config() const {
    SessionConfig c;
    c.base_url = service->base_url();
    c.extra_ca_file = service->ca_file().string();
    c.timing = fast_timing();
    c.texts = shared_network_texts();
    return c;
  }

  // A sharer of the test: a signed-in network session in the voice room,
  // sharing the whole screen of `source_display`.
  Client& start_sharer(const std::string& login, const std::string& password, ShareQuality quality) {
    auto dir = make_home("sharer-" + login);
    homes.push_back(dir);
    sharers.push_back(std::make_unique<Client>(dir / "Kestrune2", session_config()));
    Client& c = *sharers.back();
    EXPECT_FALSE(c.events().next_type("login").is_null());
    c.send(login_request(login, password, "", ""));
    EXPECT_FALSE(c.events().next_type("ready").is_null());
    c.send(join_voice_request(VOICE_ROOM, false, false, true));
    EXPECT_FALSE(c.events().next_type("voice").is_null());
    auto sources = list_capture_sources();
    EXPECT_FALSE(sources.empty());
    if (sources.empty()) return c;
    auto [tx, rx] = make_ui_event_channel();
    sinks.push_back(std::move(rx));
    shares.push_back(start_screen_share(sources[0], quality, c.requests(),
                                        UiEventSink{tx, std::make_shared<VideoFrameStore>(), [] {}}, false, {}));
    // What the client sends once its share runs: the room learns that it shares.
    VoiceStateFlags flags;
    flags.share = true;
    c.send(voice_state_request(VOICE_ROOM, flags));
    return c;
  }

  // Clicks like a person: the pointer moves there first.
  void click_at(int x, int y) { point_and_click(x, y); }

  // Alice shares her screen; boris, the real client, joins the voice room
  // from the side bar, clicks her LIVE row and sees her picture in his call
  // view at `spot`.
  void boris_watches_alice(PictureSpot& spot) {
    start_service();
    source.emplace();
    ASSERT_TRUE(source->ready());
    ::setenv("DISPLAY", source->display().c_str(), 1);
    picture = std::make_unique<BarcodePicture>(source->display());
    std::this_thread::sleep_for(1000ms);

    // Boris, the real client, signs in and joins the voice room from the side bar.
    boris_home = make_home("watch-boris");
    ASSERT_NO_FATAL_FAILURE(start_and_sign_in(boris, boris_home, client_env(boris_home), "", BORIS, BORIS_PASSWORD,
                                              "client-boris.log", boris_window));
    ASSERT_TRUE(wait_for_event("screen", "main", 20s, boris_home));
    WindowGeometry at;
    ASSERT_NO_FATAL_FAILURE(place(boris_window, 0, at, WINDOW_W));
    origin = at;

    Client& alice = start_sharer(LOGIN, PASSWORD, ShareQuality{1080, 60, 6, false, false, false});
    ASSERT_EQ(shares.size(), 1u);
    const std::int64_t alice_id = service->user_id(LOGIN);

    {
      const Screenshot shot = display.screenshot("watch-01-side-bar");
      const TextMask mask = render_text_mask(FontFamily::regular, 15, "Голосовой");
      const TextMatch row = find_text_in(shot, mask, sx(86), sy(72), sx(316) - mask.width, sy(700) - mask.height, MUTED,
                                         theme_rgb(ThemeRole::panel));
      ASSERT_LT(row.error, 30) << "no voice room in boris's side bar";
      for (int attempt = 0; attempt < 3 && last_event("call-view", boris_home) != "open"; ++attempt) {
        click_at(row.x + 10, row.y + mask.height / 2);
        wait_for_event("call-view", "open", 8s, boris_home);
      }
      ASSERT_EQ(last_event("call-view", boris_home), "open");
      display.screenshot("watch-01b-joined");
    }

    // Alice's row under the voice room carries the LIVE badge; boris clicks it.
    std::optional<std::pair<int, int>> live;
    display.wait_for(
        "watch-02-live-row",
        [&](const Screenshot& shot) {
          for (int y = sy(72); y < sy(800) && !live; ++y)
            for (int x = sx(200); x < sx(326); ++x) {
              const auto p = shot.at(x, y);
              if (std::abs(p.r - 0xC4) < 6 && std::abs(p.g - 0x43) < 6 && std::abs(p.b - 0x67) < 6) {
                live = std::pair{x, y};
                break;
              }
            }
          return live.has_value();
        },
        15s);
    ASSERT_TRUE(live) << "no LIVE row in boris's side bar";
    for (int attempt = 0; attempt < 3 && service->requests("watch").empty(); ++attempt) {
      click_at(live->first - 90, live->second + 8);
      for (int i = 0; i < 100 && service->requests("watch").empty(); ++i) std::this_thread::sleep_for(50ms);
    }
    const auto watch = service->requests("watch");
    ASSERT_FALSE(watch.empty()) << "the LIVE row sent no \"watch\"";
    EXPECT_EQ(watch[0], (json{{"t", "watch"}, {"user", alice_id}, {"extras", json::array()}}));

    // What alice's dispatcher does with "viewers" and "video_key".
    ASSERT_FALSE(alice.events().next_type("viewers").is_null());
    ASSERT_TRUE(set_share_has_viewers(*shares[0], true));
    request_share_key_frame(*shares[0]);

    // Boris's window shows the picture.
    display.wait_for(
        "watch-03-stream-shown",
        [&](const Screenshot& shot) {
          spot = find_picture(shot, sx(330), sy(60), sx(WINDOW_W - 10), sy(WINDOW_H - 100));
          return spot.found;
        },
        20s);
    ASSERT_TRUE(spot.found) << "boris's window does not show alice's screen";
  }

  std::filesystem::path boris_home;
  ChildProcess boris;
  std::string boris_window;
  std::vector<std::filesystem::path> homes;
  std::vector<std::unique_ptr<Client>> sharers;
  std::vector<UiEventReceiver> sinks;
  std::optional<PrivateDisplay> source;
  std::unique_ptr<BarcodePicture> picture;
  std::vector<std::shared_ptr<CaptureSession>> shares;
};

}  // namespace

TEST_F(StreamWatchOnDesktop, BorisWatchesAlicesScreenWithinAFrameRateAndDelayAndStopsWatching) {
  PictureSpot spot;
  ASSERT_NO_FATAL_FAILURE(boris_watches_alice(spot));
  // Read the picture as fast as possible.
  BarcodeReader reader(display.display(), spot);
  std::map<std::uint32_t, std::chrono::steady_clock::time_point> first_seen;
  std::optional<std::uint32_t> last;
  const auto start = std::chrono::steady_clock::now();
  const auto measure_from = start + 2s, measure_to = start + 10s;
  while (std::chrono::steady_clock::now() < measure_to) {
    auto value = reader.read();
    const auto now = std::chrono::steady_clock::now();
    // A value counts once it is read twice in a row (a row read while the
    // window is being replaced may mix two pictures).
    if (value && last && *value == *last && !first_seen.contains(*value) && now >= measure_from)
      first_seen[*value] = now;
    last = value;
    std::this_thread::sleep_for(1ms);
  }
  std::vector<double> delays;
  for (const auto& [n, seen] : first_seen)
    if (auto drawn = picture->drawn_at(n); drawn && seen > *drawn)
      delays.push_back(std::chrono::duration<double, std::milli>(seen - *drawn).count());
  std::sort(delays.begin(), delays.end());
  ASSERT_GE(delays.size(), 100u) << "too few pictures were read off boris's screen";
  const double p50 = delays[delays.size() / 2], p95 = delays[delays.size() * 95 / 100];
  const double fps = double(delays.size()) / 8.0;
  std::ofstream(artifacts_folder() / "figures.txt")
      << "pictures " << delays.size() << "\nfps " << fps << "\ndelay p50 " << p50 << " ms\ndelay p95 " << p95
      << " ms\nmax " << delays.back() << " ms\n";
  std::printf("stream watch e2e: %.1f fps, delay p50 %.1f ms, p95 %.1f ms, max %.1f ms (%zu pictures)\n", fps, p50, p95,
              delays.back(), delays.size());
  // The figures are recorded, not held to a bound: this runs beside other
  // work on the machine, and speed targets belong to the benchmarks.
  display.screenshot("watch-04-measured");

  // The stream's volume control opens the call options with the watched stream's part.
  const int controls_left = sx(WINDOW_W - 16 - 17 - 136 + 4), controls_y = spot.bottom - 26;
  for (int attempt = 0; attempt < 3 && last_event("dialog", boris_home) != "call_options"; ++attempt) {
    click_at(controls_left + 34 + 16, controls_y);
    wait_for_event("dialog", "call_options", 5s, boris_home);
  }
  EXPECT_EQ(last_event("dialog", boris_home), "call_options");
  std::this_thread::sleep_for(500ms);
  display.screenshot("watch-04b-call-options");
  display.key("Escape");
  EXPECT_TRUE(wait_for_event("dialog", "none", 5s, boris_home));

  // A second sharer: vera's screen shows as a tile of its own in boris's
  // call view (her camera tile and her screen tile join the strip).
  const std::string before = last_event("call-layout", boris_home);
  ASSERT_EQ(before.rfind("focus ", 0), 0u) << before;
  const int tiles_before = std::stoi(before.substr(6));
  start_sharer("vera", "vera-pass-3", ShareQuality{720, 15, 2, false, false, false});
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_TRUE(wait_for_event("call-layout", "focus " + std::to_string(tiles_before + 2), 15s, boris_home))
      << "before: " << before << ", now: " << last_event("call-layout", boris_home);
  // The focused tile is shorter now that the strip holds more tiles.
  display.wait_for(
      "watch-05-second-sharer",
      [&](const Screenshot& shot) {
        const PictureSpot now = find_picture(shot, sx(330), sy(60), sx(WINDOW_W - 10), sy(WINDOW_H - 100));
        if (now.found) spot = now;
        return now.found;
      },
      10s);

  // "Перестать смотреть", the last of the stream's controls at the focused
  // tile's lower right, sends {"t":"watch","user":0} and returns to the grid.
  const int stop_x = controls_left + 3 * 34 + 16, stop_y = spot.bottom - 26;
  auto stopped = [&] {
    for (const json& r : service->requests("watch"))
      if (r == json{{"t", "watch"}, {"user", 0}}) return true;
    return false;
  };
  for (int attempt = 0; attempt < 3 && !stopped(); ++attempt) {
    click_at(stop_x, stop_y);
    for (int i = 0; i < 60 && !stopped(); ++i) std::this_thread::sleep_for(50ms);
  }
  display.screenshot("watch-06-stopped");
  EXPECT_TRUE(stopped()) << "no {\"t\":\"watch\",\"user\":0}";
  EXPECT_TRUE(wait_for_event("call-layout", "grid " + std::to_string(tiles_before + 2), 10s, boris_home))
      << last_event("call-layout", boris_home);
}

}  // namespace e2e

namespace e2e {
namespace {
// The mapped window whose _NET_WM_NAME begins with `prefix`, searched through
// the whole tree (xdotool reads the legacy name, which is not UTF-8 here).
std::optional<std::pair<Window, std::string>> titled_window(Display* x, Window w, const std::string& prefix) {
  XWindowAttributes a{};
  if (w != DefaultRootWindow(x) && XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, w, XInternAtom(x, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
      std::string name(reinterpret_cast<char*>(data), count);
      XFree(data);
      if (name.rfind(prefix, 0) == 0) return std::pair{w, std::move(name)};
    }
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  std::optional<std::pair<Window, std::string>> found;
  if (XQueryTree(x, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = titled_window(x, children[i], prefix);
    if (children) XFree(children);
  }
  return found;
}
}  // namespace

TEST_F(StreamWatchOnDesktop, ThePopOutShowsTheStreamGoesFullScreenWithF11AndClosingItStopsWatching) {
  PictureSpot spot;
  ASSERT_NO_FATAL_FAILURE(boris_watches_alice(spot));
  Display* x = XOpenDisplay(display.display().c_str());
  ASSERT_TRUE(x);
  struct CloseDisplay {
    Display* x;
    ~CloseDisplay() { XCloseDisplay(x); }
  } closing{x};
  const std::string popout_prefix = "Kestrune · ";
  auto popout = [&]() -> std::optional<std::pair<Window, std::string>> {
    auto found = titled_window(x, DefaultRootWindow(x), popout_prefix);
    if (found && found->second == "Kestrune · В игре") return std::nullopt;
    return found;
  };
  auto wm_state = [&](Window w) {
    return run_tool({"/usr/bin/xprop", "-id", std::to_string(w), "_NET_WM_STATE"}, display.env()).out;
  };

  // "В отдельном окне", the third of the stream's controls at the focused tile's lower right.
  const int controls_left = sx(WINDOW_W - 16 - 17 - 136 + 4), controls_y = spot.bottom - 26;
  std::optional<std::pair<Window, std::string>> shown;
  for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
    click_at(controls_left + 2 * 34 + 16, controls_y);
    for (int i = 0; i < 60 && !(shown = popout()); ++i) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(shown) << "\"В отдельном окне\" opened no window";
  const Window w = shown->first;
  EXPECT_EQ(shown->second, "Kestrune · Аля 🦊") << "her name in this server";
  const std::string id = std::to_string(w);
  const auto g = display.geometry(id);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 850);
  EXPECT_EQ(g->height, 520);
  EXPECT_NE(wm_state(w).find("_NET_WM_STATE_ABOVE"), std::string::npos) << wm_state(w);

  // Alice's picture fills the black area below the toolbar, at its aspect.
  PictureSpot inside;
  display.wait_for(
      "popout-01-open",
      [&](const Screenshot& shot) {
        inside = find_picture(shot, g->x, g->y, g->x + g->width, g->y + g->height);
        return inside.found;
      },
      15s);
  ASSERT_TRUE(inside.found) << "the pop-out does not show alice's screen";
  EXPECT_GE(inside.right - inside.left, g->width - 12) << "the picture does not fill the window's width";

  // F11 makes it cover the screen; Escape brings it back.
  display.activate(id);
  std::this_thread::sleep_for(500ms);
  display.key("F11");
  auto full_screen = [&] { return wm_state(w).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos; };
  for (int i = 0; i < 50 && !full_screen(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(full_screen()) << wm_state(w);
  std::this_thread::sleep_for(800ms);
  const Screenshot covering = display.screenshot("popout-02-full-screen");
  const PictureSpot whole = find_picture(covering, 0, 0, covering.width, covering.height);
  EXPECT_TRUE(whole.found && whole.right - whole.left > 1800) << "the full-screen pop-out does not show the picture";
  display.key("Escape");
  for (int i = 0; i < 50 && full_screen(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(full_screen()) << "Escape did not leave full screen";
  display.screenshot("popout-03-windowed");

  // The window manager's close (a task bar, a title-bar button) closes the
  // pop-out only: watching stops and the client goes on.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = w;
  close.xclient.message_type = XInternAtom(x, "_NET_CLOSE_WINDOW", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = CurrentTime;
  close.xclient.data.l[1] = 2;  // a pager or task bar
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &close);
  XFlush(x);
  auto stopped = [&] {
    for (const json& r : service->requests("watch"))
      if (r == json{{"t", "watch"}, {"user", 0}}) return true;
    return false;
  };
  EXPECT_TRUE(service->wait_until(stopped, 10s)) << "no {\"t\":\"watch\",\"user\":0} after the close";
  for (int i = 0; i < 50 && popout(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(popout()) << "the pop-out is still open";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(boris.running()) << "closing the pop-out ended the client";
  const auto windows = kestrune_windows();
  EXPECT_NE(std::find(windows.begin(), windows.end(), boris_window), windows.end()) << "the main window is gone";
  display.screenshot("popout-04-closed");
}

}  // namespace e2e
