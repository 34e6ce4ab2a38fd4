// The share dialog driven like a person would on a private display: from
// the call's toolbar to the screens tab, a preview that shows the colour
// bars on the screen, a crop dragged with the mouse and the start; a second
// person watches, and what the service relays is an H.264 stream of the
// crop's size. Pause stops the chunks and announces "paused", resume starts
// with a key frame; another source taken on the air reaches the watcher at
// once, and 720p chosen on the air gives a key frame at 1280 x 720.
#include <sstream>

#include "client_on_desktop.h"
#include "net/session_harness.h"
#include "relayed_video_frames.h"
#include "video/frame_fit.h"

// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace e2e {
namespace {

constexpr std::int64_t VOICE_ROOM = 12;
// The colour bars drawn beside the client's window.
constexpr int BARS_LEFT = 1420;
constexpr std::uint32_t BAR_COLOURS[] = {0xE00000, 0x00E000, 0x0000E0, 0xE0E000};
constexpr int BAR_WIDTH = 125;
// The call toolbar's share button and its chevron (the share dialog), in window coordinates.
constexpr int SHARE_BUTTON_X = 772, SHARE_CHEVRON_X = 805, TOOLBAR_Y = 795;
constexpr Rgb START_FILL = rgb_of(0x7961F5);
constexpr Rgb PAUSE_FILL = rgb_of(0x363151);
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);

class ColourBars {
 public:
  explicit ColourBars(const std::string& display) {
    d_ = XOpenDisplay(display.c_str());
    if (!d_) return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0;
    w_ = XCreateWindow(d_, DefaultRootWindow(d_), BARS_LEFT, 0, 1920 - BARS_LEFT, 1080, 0, CopyFromParent, InputOutput,
                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d_, w_);
    GC gc = XCreateGC(d_, w_, 0, nullptr);
    for (int pass = 0; pass < 20; ++pass) {
      for (int i = 0; i < 4; ++i) {
        XSetForeground(d_, gc, BAR_COLOURS[i]);
        XFillRectangle(d_, w_, gc, i * BAR_WIDTH, 0, BAR_WIDTH, 1080);
      }
      XSync(d_, False);
      std::this_thread::sleep_for(50ms);
    }
    XFreeGC(d_, gc);
  }
  ~ColourBars() {
    if (!d_) return;
    XDestroyWindow(d_, w_);
    XCloseDisplay(d_);
  }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
};

// Width and height of the first picture of an Annex B stream, as ffprobe reads them.
std::pair<int, int> probed_size(const std::vector<RelayedVideoFrame>& frames, std::size_t from, std::size_t to,
                                const std::string& name) {
  const auto path = artifacts_folder() / name;
  write_stream(path, frames, from, to);
  const ToolResult probe = run_tool({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=width,height", "-of", "csv=p=0", path.string()},
                                    environment_with({}));
  int w = 0, h = 0;
  char comma = 0;
  std::istringstream(probe.out) >> w >> comma >> h;
  return {w, h};
}

class ShareDialogOnDesktop : public ClientOnDesktop {
 protected:
  void drag(int x0, int y0, int x1, int y1) {
    display.xdotool({"mousemove", "--sync", std::to_string(sx(x0)), std::to_string(sy(y0))});
    display.xdotool({"mousemove_relative", "1", "0"});
    std::this_thread::sleep_for(100ms);
    display.xdotool({"mousedown", "1"});
    for (int i = 1; i <= 8; ++i) {
      std::this_thread::sleep_for(60ms);
      display.xdotool({"mousemove", "--sync", std::to_string(sx(x0 + (x1 - x0) * i / 8)),
                       std::to_string(sy(y0 + (y1 - y0) * i / 8))});
    }
    display.xdotool({"mousemove_relative", "1", "0"});
    std::this_thread::sleep_for(100ms);
    display.xdotool({"mouseup", "1"});
    std::this_thread::sleep_for(150ms);
    park_pointer();
  }

  // Pixels near one bar colour inside a window rectangle of the last screenshot.
  static int colour_count(const Screenshot& shot, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += near(shot.at(x, y), rgb_of(colour), 24);
    return n;
  }

  std::size_t voice_requests_where(const std::function<bool(const json&)>& match) const {
    std::size_t n = 0;
    for (const json& r : service->requests("voice")) n += match(r);
    return n;
  }
};

}  // namespace

TEST_F(ShareDialogOnDesktop, CroppedScreenShareReachesAWatcherAndPausesAndChangesSizeOnTheAir) {
  start_service();
  std::ofstream(home / "Kestrune2" / "settings.json") << R"({"availability": 1, "space": 1, "room": 10})";
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, PASSWORD));
  display.key("Return");
  ASSERT_TRUE(wait_for_event("screen", "main", 20s));
  display.xdotool({"windowmove", "--sync", window, "0", "0"});
  std::this_thread::sleep_for(500ms);
  origin = *display.geometry(window);
  ColourBars bars(display.display());

  // Into the voice room; its row is the first voice room of the side bar.
  ASSERT_TRUE(click_label("Голосовой", 156, 390, theme_rgb(ThemeRole::panel), MUTED, FontFamily::regular, 15));
  ASSERT_TRUE(wait_for_event("call-view", "open", 15s));
  ASSERT_TRUE(service->wait_for_requests("voice", 1, 10s));

  click(SHARE_BUTTON_X, TOOLBAR_Y);
  ASSERT_TRUE(wait_for_event("dialog", "share", 10s));
  ASSERT_TRUE(click_label("Экраны", 525, 115, theme_rgb(ThemeRole::background), MUTED, FontFamily::bold, 13.5f));
  ASSERT_TRUE(click_label("Экран 1", 300, 164, theme_rgb(ThemeRole::canvas), NORMAL, FontFamily::regular, 14));
  ASSERT_TRUE(click_label("Предпросмотр", 450, 303, theme_rgb(ThemeRole::panel), BRIGHT, FontFamily::bold, 15));
  ASSERT_TRUE(wait_for_event("share-preview", "picture", 10s));
  std::this_thread::sleep_for(800ms);
  // The preview's right quarter holds the four bars.
  const Screenshot preview = display.screenshot("preview");
  for (std::uint32_t colour : BAR_COLOURS)
    EXPECT_GT(colour_count(preview, sx(200), sy(150), sx(720), sy(420), colour), 100) << std::hex << colour;

  ASSERT_TRUE(
      click_label("Выбрать область мышью", 309, 418, theme_rgb(ThemeRole::surface), NORMAL, FontFamily::regular, 15));
  ASSERT_TRUE(wait_for_event("share-mode", "drawing", 10s));
  std::this_thread::sleep_for(1500ms);
  drag(480, 190, 790, 390);
  ASSERT_TRUE(click_label("Использовать эту область", 770, 470, START_FILL));
  ASSERT_TRUE(wait_for_event("share-mode", "picker", 10s));
  ASSERT_TRUE(click_label("Начать показ", 929, 543, START_FILL));
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s));
  const std::string started = last_event("share-start");
  std::istringstream fields(started);
  int kind = -1;
  CropRect crop;
  std::uint32_t height = 0;
  fields >> kind >> crop.l >> crop.t >> crop.r >> crop.b >> height;
  ASSERT_EQ(kind, 0) << started;
  ASSERT_FALSE(crop.whole()) << started;
  EXPECT_TRUE(service->wait_for_requests("voice", 2, 10s));
  EXPECT_GE(voice_requests_where([](const json& r) {
              return r.value("room", 0) == VOICE_ROOM && r.value("share", false) && !r.value("paused", false);
            }),
            1u);

  // Boris watches: the relayed stream has the crop's size.
  SessionConfig config;
  config.base_url = service->base_url();
  config.extra_ca_file = service->ca_file().string();
  config.timing = fast_timing();
  config.texts = shared_network_texts();
  const auto boris_home = home / "boris";
  std::filesystem::create_directories(boris_home);
  Client boris(boris_home, config);
  ASSERT_FALSE(boris.events().next_type("login").is_null());
  boris.send(login_request("boris", "boris-pass-2", "", ""));
  ASSERT_FALSE(boris.events().next_type("ready").is_null());
  boris.send(join_voice_request(VOICE_ROOM, false, false, true));
  ASSERT_FALSE(boris.events().next_type("voice").is_null());
  const std::int64_t alice_id = service->user_id("alice"), boris_id = service->user_id("boris");
  boris.send(watch_request(alice_id, {}));
  std::this_thread::sleep_for(3500ms);
  auto frames = frames_for(*service, boris_id);
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames[0].key);
  const auto pixels = crop_pixels(crop, 1920, 1080);
  ASSERT_TRUE(pixels);
  const auto fitted = fit_encode_size(pixels->width, pixels->height, height);
  ASSERT_TRUE(fitted);
  const auto [w, h] = probed_size(frames, 0, frames.size(), "cropped.h264");
  EXPECT_EQ(w, int(fitted->width));
  EXPECT_EQ(h, int(fitted->height));

  // Pause from the running share's panel: "paused" goes out and no chunk follows for 3 s.
  click(SHARE_CHEVRON_X, TOOLBAR_Y);
  ASSERT_TRUE(wait_for_event("share-mode", "panel", 10s));
  ASSERT_TRUE(click_label("Пауза", 582, 361, PAUSE_FILL));
  const auto paused_at = std::chrono::steady_clock::now();
  for (int i = 0; i < 50 && voice_requests_where([](const json& r) { return r.value("paused", false); }) == 0; ++i)
    std::this_thread::sleep_for(100ms);
  EXPECT_GE(voice_requests_where([](const json& r) { return r.value("share", false) && r.value("paused", false); }),
            1u);
  std::this_thread::sleep_for(3500ms);
  const std::size_t before_resume = frames_for(*service, boris_id).size();
  for (const auto& f : frames_for(*service, boris_id)) EXPECT_LT(f.at, paused_at + 300ms);
  ASSERT_TRUE(click_label("Продолжить", 582, 361, PAUSE_FILL));
  std::this_thread::sleep_for(1500ms);
  frames = frames_for(*service, boris_id);
  ASSERT_GT(frames.size(), before_resume);
  EXPECT_TRUE(frames[before_resume].key);

  // Another source on the air: the whole screen replaces the crop. Boris
  // asks for nothing again: the new share reaches him from a key frame at
  // its own size, and alice's panel counts him again.
  ASSERT_TRUE(click_label("Сменить источник", 690, 459, theme_rgb(ThemeRole::surface)));
  ASSERT_TRUE(wait_for_event("share-mode", "picker", 10s));
  ASSERT_TRUE(click_label("Экраны", 525, 178, theme_rgb(ThemeRole::background), MUTED, FontFamily::bold, 13.5f));
  ASSERT_TRUE(click_label("Экран 1", 300, 227, theme_rgb(ThemeRole::canvas), NORMAL, FontFamily::regular, 14));
  const auto switched_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(click_label("Сменить источник", 929, 593, START_FILL));
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s));
  EXPECT_EQ(last_event("share-start"), "0 0 0 1000 1000 1080");
  std::this_thread::sleep_for(3000ms);
  {
    const auto all = frames_for(*service, boris_id);
    std::size_t first_key = all.size(), later = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].at < switched_at) continue;
      if (all[i].key && first_key == all.size()) first_key = i;
      later += all[i].at > switched_at + 1500ms;
    }
    EXPECT_GT(later, 0u) << "the watcher sits on the old source's last frame";
    ASSERT_LT(first_key, all.size()) << "no key frame of the new source reached the watcher";
    const auto [ws, hs] = probed_size(all, first_key, all.size(), "switched.h264");
    EXPECT_EQ(ws, 1920);
    EXPECT_EQ(hs, 1080);
  }
  click(SHARE_CHEVRON_X, TOOLBAR_Y);
  ASSERT_TRUE(wait_for_event("share-mode", "panel", 10s));
  EXPECT_TRUE(find_label("Смотрят · 1", theme_rgb(ThemeRole::canvas), NORMAL, FontFamily::regular, 14, 560, 400))
      << "alice's panel does not count boris after the switch";
  ASSERT_TRUE(click_label("Изменить качество без остановки", 616, 421, START_FILL, NORMAL, FontFamily::regular, 15));
  const std::size_t before_change = frames_for(*service, boris_id).size();
  ASSERT_TRUE(click_label("720p", 610, 475, theme_rgb(ThemeRole::background), MUTED, FontFamily::bold, 13.5f));
  std::this_thread::sleep_for(2500ms);
  frames = frames_for(*service, boris_id);
  ASSERT_GT(frames.size(), before_change);
  std::size_t last_key = frames.size();
  for (std::size_t i = before_change; i < frames.size(); ++i)
    if (frames[i].key) last_key = i;
  ASSERT_LT(last_key, frames.size());
  const auto [w720, h720] = probed_size(frames, last_key, frames.size(), "live-720p.h264");
  EXPECT_EQ(w720, 1280);
  EXPECT_EQ(h720, 720);
  boris.stop();
}

}  // namespace e2e
