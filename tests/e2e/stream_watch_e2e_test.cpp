// Watching a screen share with two real clients. Alice, on a display of her
// own, shares her screen through the share dialog; once it runs, a picture
// with a frame counter drawn as a bar code covers her screen. Boris, on the
// test's display, joins the voice room and clicks her LIVE row: his window
// shows her screen below its head row, and the counter advances as the test
// reads it off his screen. A second sharer's screen, ticked in the head's
// "Эфиры" menu, shows on its tile, and "Перестать смотреть" ends watching.
// The pop-out viewer shows her stream in a window of its own that F11 makes
// full screen and whose close through the window manager stops watching.
// The timed run (StreamWatchTiming, run by scripts/bench.sh and not by the
// suite) reads the bar code as fast as it can and prints the delay from the
// picture's drawing to its showing on boris's screen, and the frame rate.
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

#include "x_window_titles.h"

namespace e2e {
namespace {

constexpr int PATTERN_W = 1920, PATTERN_H = 1080;
constexpr int BARS = 16;
constexpr const char* BORIS = "boris";
constexpr const char* BORIS_PASSWORD = "boris-pass-2";
constexpr const char* VERA = "vera";
constexpr const char* VERA_PASSWORD = "vera-pass-3";
constexpr const char* VERA_NAME = "Вера Кузнецова";
constexpr std::int64_t VOICE_ROOM = 12;
// Alice's call toolbar: its share button, in window coordinates.
constexpr int SHARE_BUTTON_X = 772, TOOLBAR_Y = 795;
constexpr Rgb START_FILL = rgb_of(0x7961F5);
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);
constexpr Rgb CALL_FILL = rgb_of(0x0D0E13);
// Boris's call body: right of the side panel, below the call header.
constexpr int CALL_LEFT = 326 + 16, CALL_TOP = 63;

std::uint32_t gray(std::uint32_t n) { return n ^ (n >> 1); }
std::uint32_t from_gray(std::uint32_t g) {
  for (std::uint32_t shift = 1; shift < 32; shift <<= 1) g ^= g >> shift;
  return g;
}

// A test picture drawn at 60 frames a second on its own display (twice the
// share's rate, so each picture the 30 fps share takes carries a number of
// its own; at the same rate the two clocks' phases would make the share take
// some numbers twice and miss others): the top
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
      next += std::chrono::microseconds(16'667);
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
    alice.stop();
    boris.stop();
    keep_event_log(alice_home, "events-alice.log");
    keep_event_log(boris_home, "events-boris.log");
    std::error_code ignored;
    for (const auto& dir : {alice_home, boris_home})
      if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    for (const auto& dir : homes) std::filesystem::remove_all(dir, ignored);
    drive_on(display);
    source.reset();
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

  // A real client of a new home on the desk driven now: signed in, at the
  // desk's left at full size, and into the voice room from its side bar.
  void sign_in_and_join(ChildProcess& process, std::filesystem::path& dir, const std::string& login,
                        const std::string& password, std::string& id) {
    dir = make_home("watch-" + login);
    ASSERT_NO_FATAL_FAILURE(
        start_and_sign_in(process, dir, client_env(dir), "", login, password, "client-" + login + ".log", id));
    ASSERT_TRUE(wait_for_event("screen", "main", 20s, dir));
    WindowGeometry at;
    ASSERT_NO_FATAL_FAILURE(place(id, 0, at, WINDOW_W));
    origin = at;
    // The owner's side bar has an invitation row more than a member's.
    ASSERT_TRUE(click_label("Голосовой", 156, 320, theme_rgb(ThemeRole::panel), MUTED, FontFamily::regular, 15));
    ASSERT_TRUE(wait_for_event("call-view", "open", 15s, dir));
  }

  // Alice, a real client on the source display, joins the voice room and
  // shares her whole screen with the share dialog's defaults (1080p, 30 fps);
  // then the bar code picture covers her screen.
  void alice_shares_her_screen() {
    drive_on(*source);
    ASSERT_NO_FATAL_FAILURE(sign_in_and_join(alice, alice_home, LOGIN, PASSWORD, alice_window));
    ASSERT_TRUE(service->wait_for_requests("voice", 1, 10s));
    click(SHARE_BUTTON_X, TOOLBAR_Y);
    ASSERT_TRUE(wait_for_event("dialog", "share", 10s, alice_home));
    ASSERT_TRUE(click_label("Экраны", 525, 115, theme_rgb(ThemeRole::background), MUTED, FontFamily::bold, 13.5f));
    ASSERT_TRUE(click_label("Экран 1", 300, 164, theme_rgb(ThemeRole::canvas), NORMAL, FontFamily::regular, 14));
    source->screenshot("watch-00-alice-share-dialog");
    ASSERT_TRUE(click_label("Начать показ", 929, 543, START_FILL));
    ASSERT_TRUE(wait_for_event("dialog", "none", 10s, alice_home));
    EXPECT_EQ(last_event("share-start", alice_home), "0 0 0 1000 1000 1080");
    picture = std::make_unique<BarcodePicture>(source->display());
    drive_on(display);
  }

  // A second sharer: a signed-in network session of the test in the voice
  // room, sharing the source display with the share engine.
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

  // Both clients up, alice sharing, boris in the call clicking her LIVE row
  // until his window shows her screen; `spot` is where it shows.
  void boris_watches_alice(PictureSpot& spot) {
    start_service();
    source.emplace();
    ASSERT_TRUE(source->ready());
    // The second sharer's engine reads the source display.
    ::setenv("DISPLAY", source->display().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(alice_shares_her_screen());
    alice_id = service->user_id(LOGIN);

    // Boris, the real client, signs in and joins the voice room from the side bar.
    ASSERT_NO_FATAL_FAILURE(sign_in_and_join(boris, boris_home, BORIS, BORIS_PASSWORD, boris_window));
    display.screenshot("watch-01-joined");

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
      point_and_click(live->first - 90, live->second + 8);
      for (int i = 0; i < 100 && service->requests("watch").empty(); ++i) std::this_thread::sleep_for(50ms);
    }
    const auto watch = service->requests("watch");
    ASSERT_FALSE(watch.empty()) << "the LIVE row sent no \"watch\"";
    EXPECT_EQ(watch[0], (json{{"t", "watch"}, {"user", alice_id}, {"extras", json::array()}}));
    // Until alice's first picture arrives the stream waits ("Ожидание трансляции…"); kept to look at.
    display.screenshot("watch-02b-waiting");

    display.wait_for(
        "watch-03-stream-shown",
        [&](const Screenshot& shot) {
          spot = find_picture(shot, sx(330), sy(60), sx(WINDOW_W - 10), sy(WINDOW_H - 100));
          return spot.found;
        },
        20s);
    ASSERT_TRUE(spot.found) << "boris's window does not show alice's screen";
  }

  bool watch_sent(const json& request) const {
    const auto all = service->requests("watch");
    return std::find(all.begin(), all.end(), request) != all.end();
  }

  std::optional<PrivateDisplay> source;
  std::filesystem::path alice_home, boris_home;
  ChildProcess alice, boris;
  std::string alice_window, boris_window;
  std::int64_t alice_id = 0;
  std::vector<std::filesystem::path> homes;
  std::vector<std::unique_ptr<Client>> sharers;
  std::vector<UiEventReceiver> sinks;
  std::unique_ptr<BarcodePicture> picture;
  std::vector<std::shared_ptr<CaptureSession>> shares;
};

// The timed run: not part of the suite (see the e2e CMakeLists).
class StreamWatchTiming : public StreamWatchOnDesktop {};

}  // namespace

TEST_F(StreamWatchOnDesktop, BorisWatchesAlicesShareTicksASecondOneAndStopsWatching) {
  PictureSpot spot;
  ASSERT_NO_FATAL_FAILURE(boris_watches_alice(spot));

  // The head row above the stream: the picture's size once it has come.
  {
    const TextMask mask = render_text_mask(FontFamily::regular, 13, "1920 × 1080");
    std::optional<TextMatch> line;
    display.wait_for(
        "watch-04-head",
        [&](const Screenshot& shot) {
          const TextMatch m = find_text_in(shot, mask, sx(CALL_LEFT), sy(CALL_TOP), sx(WINDOW_W - 16) - mask.width,
                                           sy(CALL_TOP + 29) - mask.height, MUTED, CALL_FILL);
          if (m.error < 30) line = m;
          return line.has_value();
        },
        10s);
    EXPECT_TRUE(line) << "no picture line in the head over the stream";
  }

  // The counter on boris's screen advances.
  {
    BarcodeReader reader(display.display(), spot);
    std::vector<std::uint32_t> seen;
    std::optional<std::uint32_t> last;
    for (int i = 0; i < 120; ++i) {
      const auto value = reader.read();
      if (value && last && *value == *last && (seen.empty() || seen.back() != *value)) seen.push_back(*value);
      last = value;
      std::this_thread::sleep_for(25ms);
    }
    ASSERT_GE(seen.size(), 10u) << "the picture on boris's screen does not move";
    std::size_t forward = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) forward += seen[i] > seen[i - 1];
    EXPECT_GE(forward, (seen.size() - 1) * 9 / 10) << "the counter does not run forward";
    EXPECT_GT(seen.back(), seen.front());
  }

  // The stream's volume control opens the call options with the watched stream's part.
  const int controls_left = sx(WINDOW_W - 16 - 17 - 136 + 4), controls_y = spot.bottom - 26;
  for (int attempt = 0; attempt < 3 && last_event("dialog", boris_home) != "call_options"; ++attempt) {
    point_and_click(controls_left + 34 + 16, controls_y);
    wait_for_event("dialog", "call_options", 5s, boris_home);
  }
  EXPECT_EQ(last_event("dialog", boris_home), "call_options");
  std::this_thread::sleep_for(500ms);
  display.screenshot("watch-05-call-options");
  display.key("Escape");
  EXPECT_TRUE(wait_for_event("dialog", "none", 5s, boris_home));

  // A second sharer: vera's screen joins the strip as a tile (with her
  // person tile), waiting to be watched.
  const std::string before = last_event("call-layout", boris_home);
  ASSERT_EQ(before.rfind("focus ", 0), 0u) << before;
  const int tiles_before = std::stoi(before.substr(6));
  Client& vera = start_sharer(VERA, VERA_PASSWORD, ShareQuality{720, 15, 2, false, false, false});
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_TRUE(wait_for_event("call-layout", "focus " + std::to_string(tiles_before + 2), 15s, boris_home))
      << "before: " << before << ", now: " << last_event("call-layout", boris_home);
  display.wait_for(
      "watch-06-second-sharer",
      [&](const Screenshot& shot) {
        const PictureSpot now = find_picture(shot, sx(330), sy(60), sx(WINDOW_W - 10), sy(WINDOW_H - 100));
        if (now.found) spot = now;
        return now.found;
      },
      10s);
  // Below the focused stream: the strip, where vera's screen shows no picture yet.
  auto strip_picture = [&](const Screenshot& shot) {
    int green = 0;
    for (int y = spot.bottom + 12; y < sy(WINDOW_H - 94); y += 2)
      for (int x = sx(CALL_LEFT); x < sx(WINDOW_W - 16); x += 2) green += greenish(shot.at(x, y));
    return green > 200;
  };
  EXPECT_FALSE(strip_picture(display.screenshot("watch-06b-strip")));

  // The head's "Эфиры · 1/4" menu ticks vera's stream as an extra one.
  std::optional<TextMatch> switcher;
  const TextMask switcher_mask = render_text_mask(FontFamily::regular, 15, "Эфиры · 1/4");
  display.wait_for(
      "watch-07-switcher",
      [&](const Screenshot& shot) {
        const TextMatch m =
            find_text_in(shot, switcher_mask, sx(CALL_LEFT), sy(CALL_TOP - 4), sx(WINDOW_W - 16) - switcher_mask.width,
                         sy(CALL_TOP + 33) - switcher_mask.height, NORMAL, theme_rgb(ThemeRole::surface));
        if (m.error < 30) switcher = m;
        return switcher.has_value();
      },
      10s);
  ASSERT_TRUE(switcher) << "no stream switcher in the head";
  const TextMask vera_mask = render_text_mask(FontFamily::regular, 15, VERA_NAME);
  const json with_vera{{"t", "watch"}, {"user", alice_id}, {"extras", {service->user_id(VERA)}}};
  for (int attempt = 0; attempt < 3 && !watch_sent(with_vera); ++attempt) {
    point_and_click(switcher->x + switcher_mask.width / 2, switcher->y + switcher_mask.height / 2);
    std::optional<TextMatch> entry;
    display.wait_for(
        "watch-08-switcher-menu",
        [&](const Screenshot& shot) {
          const TextMatch m = find_text_in(shot, vera_mask, switcher->x - 20, switcher->y, switcher->x + 300,
                                           switcher->y + 200, NORMAL, theme_rgb(ThemeRole::panel));
          if (m.error < 30) entry = m;
          return entry.has_value();
        },
        5s);
    if (!entry) continue;
    point_and_click(entry->x + vera_mask.width / 2, entry->y + vera_mask.height / 2);
    for (int i = 0; i < 60 && !watch_sent(with_vera); ++i) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(watch_sent(with_vera)) << "ticking vera sent no \"watch\" with her as an extra";
  // The menu closes with a click beside it, on the call's title.
  point_and_click(sx(CALL_LEFT + 60), sy(29));
  // What vera's client does with "viewers": her share starts encoding.
  ASSERT_FALSE(vera.events().next_type("viewers").is_null());
  ASSERT_TRUE(set_share_has_viewers(*shares[0], true));
  request_share_key_frame(*shares[0]);
  EXPECT_TRUE(display.wait_for("watch-09-extra-shown", strip_picture, 15s)) << "vera's tile shows no picture";

  // "Перестать смотреть", the last of the stream's controls at the focused
  // tile's lower right, sends {"t":"watch","user":0} and returns to the grid.
  const int stop_x = controls_left + 3 * 34 + 16, stop_y = spot.bottom - 26;
  const json stop{{"t", "watch"}, {"user", 0}};
  for (int attempt = 0; attempt < 3 && !watch_sent(stop); ++attempt) {
    point_and_click(stop_x, stop_y);
    for (int i = 0; i < 60 && !watch_sent(stop); ++i) std::this_thread::sleep_for(50ms);
  }
  display.screenshot("watch-10-stopped");
  EXPECT_TRUE(watch_sent(stop)) << "no {\"t\":\"watch\",\"user\":0}";
  EXPECT_TRUE(wait_for_event("call-layout", "grid " + std::to_string(tiles_before + 2), 10s, boris_home))
      << last_event("call-layout", boris_home);
}

// From the bar code: the delay from the picture's drawing on alice's screen
// to its showing on boris's, and the frame rate he sees. Printed and kept as
// figures.txt, held to no bound (the machine is shared).
TEST_F(StreamWatchTiming, CaptureToPresentedFrameDelayAndFrameRate) {
  PictureSpot spot;
  ASSERT_NO_FATAL_FAILURE(boris_watches_alice(spot));
  BarcodeReader reader(display.display(), spot);
  std::map<std::uint32_t, std::chrono::steady_clock::time_point> first_seen;
  std::optional<std::uint32_t> last;
  const auto start = std::chrono::steady_clock::now();
  const auto measure_from = start + 2s, measure_to = start + 12s;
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
  ASSERT_GE(delays.size(), 30u) << "too few pictures were read off boris's screen to measure";
  const double p50 = delays[delays.size() / 2], p95 = delays[delays.size() * 95 / 100];
  const double fps = double(delays.size()) / 10.0;
  const bool met = p95 < 150 && fps >= 28;
  std::ofstream(artifacts_folder() / "figures.txt")
      << "pictures " << delays.size() << "\nfps " << fps << "\ndelay p50 " << p50 << " ms\ndelay p95 " << p95
      << " ms\nmax " << delays.back() << " ms\n";
  std::printf(
      "stream watch: 1080p30, %.1f fps, delay p50 %.1f ms, p95 %.1f ms, max %.1f ms (%zu pictures); "
      "target p95 < 150 ms and >= 28 fps %s\n",
      fps, p50, p95, delays.back(), delays.size(), met ? "met" : "NOT met");
  display.screenshot("watch-timed");
}

}  // namespace e2e

namespace e2e {
namespace {
// The mapped window whose title begins with `prefix`.
std::optional<std::pair<Window, std::string>> titled_window(Display* x, Window w, const std::string& prefix) {
  return find_titled_window(x, w, [&](const std::string& name) { return name.rfind(prefix, 0) == 0; });
}
}  // namespace

TEST_F(StreamWatchOnDesktop, ThePopOutShowsTheStreamGoesFullScreenWithF11AndClosingItStopsWatching) {
  PictureSpot spot;
  ASSERT_NO_FATAL_FAILURE(boris_watches_alice(spot));
  Display* x = XOpenDisplay(display.display().c_str());
  ASSERT_TRUE(x);
  // A window that goes while the tree is read is an ordinary outcome, not a reason to end the test.
  const auto previous_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  struct CloseDisplay {
    Display* x;
    XErrorHandler previous;
    ~CloseDisplay() {
      XCloseDisplay(x);
      XSetErrorHandler(previous);
    }
  } closing{x, previous_handler};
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
    point_and_click(controls_left + 2 * 34 + 16, controls_y);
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
