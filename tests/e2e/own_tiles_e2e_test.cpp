// The own tiles of a call in the real client on a private display: alice
// joins the voice room, turns the synthetic camera on and shares her screen,
// where a window of one colour stands beside the client. Her own camera tile
// shows the camera's colour bars and her own screen tile that window, not a
// spinner; the pause control of her focused screen pauses the share and
// announces it, and Ctrl+Shift+P resumes it.
#include "client_on_desktop.h"

// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xlib.h>

namespace e2e {
namespace {

// The window beside the client that the shared screen shows.
constexpr int MARK_LEFT = 1420;
constexpr std::uint32_t MARK_COLOUR = 0xE07000;
// The synthetic camera's cyan bar (75 % colour bars).
constexpr Rgb CAMERA_CYAN = rgb_of(0x00BFBF);
// The call toolbar's camera and share buttons, in window coordinates.
constexpr int CAMERA_BUTTON_X = 686, SHARE_BUTTON_X = 772, TOOLBAR_Y = 795;
// The pause control of the focused own screen, at the tile's lower right.
constexpr int PAUSE_BUTTON_X = 1299, PAUSE_BUTTON_Y = 588;
constexpr Rgb START_FILL = rgb_of(0x7961F5);
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);
// The call's body: right of the side panel, above the toolbar.
constexpr int BODY_LEFT = 326, BODY_TOP = 63, BODY_BOTTOM = 750;

class ColourMark {
 public:
  explicit ColourMark(const std::string& display) {
    d_ = XOpenDisplay(display.c_str());
    if (!d_) return;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = MARK_COLOUR;
    w_ = XCreateWindow(d_, DefaultRootWindow(d_), MARK_LEFT, 0, 1920 - MARK_LEFT, 1080, 0, CopyFromParent, InputOutput,
                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d_, w_);
    XSync(d_, False);
  }
  ~ColourMark() {
    if (!d_) return;
    XDestroyWindow(d_, w_);
    XCloseDisplay(d_);
  }

 private:
  Display* d_ = nullptr;
  Window w_ = 0;
};

class OwnTilesOnDesktop : public ClientOnDesktop {
 protected:
  // Pixels near `colour` in the call's body of the client's window.
  int body_pixels(const Screenshot& shot, Rgb colour) const {
    int n = 0;
    for (int y = sy(BODY_TOP); y < sy(BODY_BOTTOM); ++y)
      for (int x = sx(BODY_LEFT); x < sx(WINDOW_W); ++x) n += near(shot.at(x, y), colour, 24);
    return n;
  }
  std::size_t voice_requests_where(const std::function<bool(const json&)>& match) const {
    std::size_t n = 0;
    for (const json& r : service->requests("voice")) n += match(r);
    return n;
  }
};

}  // namespace

TEST_F(OwnTilesOnDesktop, OwnCameraAndScreenShowTheirPictureAndThePauseControlPausesTheShare) {
  start_service();
  std::ofstream(home / "Kestrune2" / "settings.json") << R"({"availability": 1, "space": 1, "room": 10, "hud_keys": true})";
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, PASSWORD));
  display.key("Return");
  ASSERT_TRUE(wait_for_event("screen", "main", 20s));
  display.xdotool({"windowmove", "--sync", window, "0", "0"});
  std::this_thread::sleep_for(500ms);
  origin = *display.geometry(window);
  ColourMark mark(display.display());

  ASSERT_TRUE(click_label("Голосовой", 156, 390, theme_rgb(ThemeRole::panel), MUTED, FontFamily::regular, 15));
  ASSERT_TRUE(wait_for_event("call-view", "open", 15s));
  ASSERT_TRUE(service->wait_for_requests("voice", 1, 10s));

  // The camera: the toolbar's camera button opens the share dialog on the
  // cameras, the first one chosen.
  click(CAMERA_BUTTON_X, TOOLBAR_Y);
  ASSERT_TRUE(wait_for_event("dialog", "share", 10s));
  display.screenshot("own-01-camera-dialog");
  ASSERT_TRUE(click_label("Включить камеру", 929, 361, START_FILL));
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s));
  EXPECT_TRUE(display.wait_for(
      "own-02-camera-tile", [&](const Screenshot& shot) { return body_pixels(shot, CAMERA_CYAN) > 400; }, 15s))
      << "the own camera tile shows no picture";

  // The screen: the whole screen with the dialog's defaults.
  click(SHARE_BUTTON_X, TOOLBAR_Y);
  ASSERT_TRUE(wait_for_event("dialog", "share", 10s));
  ASSERT_TRUE(click_label("Экраны", 525, 115, theme_rgb(ThemeRole::background), MUTED, FontFamily::bold, 13.5f));
  ASSERT_TRUE(click_label("Экран 1", 300, 164, theme_rgb(ThemeRole::canvas), NORMAL, FontFamily::regular, 14));
  ASSERT_TRUE(click_label("Начать показ", 929, 543, START_FILL));
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s));
  EXPECT_TRUE(display.wait_for(
      "own-03-screen-tile", [&](const Screenshot& shot) { return body_pixels(shot, rgb_of(MARK_COLOUR)) > 400; }, 15s))
      << "the own screen tile shows no picture";
  const Screenshot both = display.screenshot("own-04-both-tiles");
  EXPECT_GT(body_pixels(both, CAMERA_CYAN), 400) << "the camera tile kept its picture";

  // The focused own screen's pause control: "paused" goes out and the tile
  // stops showing the screen.
  const auto paused = [](const json& r) { return r.value("share", false) && r.value("paused", false); };
  const auto resumed = [](const json& r) { return r.value("share", false) && !r.value("paused", true); };
  const std::size_t resumed_before = voice_requests_where(resumed);
  click(PAUSE_BUTTON_X, PAUSE_BUTTON_Y);
  for (int i = 0; i < 50 && voice_requests_where(paused) == 0; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_GE(voice_requests_where(paused), 1u) << "the pause control did not pause the share";
  EXPECT_TRUE(display.wait_for(
      "own-05-paused", [&](const Screenshot& shot) { return body_pixels(shot, rgb_of(MARK_COLOUR)) < 50; }, 10s))
      << "the paused share still shows the screen";

  // Ctrl+Shift+P, the global hot key, resumes it.
  display.key("ctrl+shift+p");
  for (int i = 0; i < 50 && voice_requests_where(resumed) == resumed_before; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_GT(voice_requests_where(resumed), resumed_before) << "Ctrl+Shift+P did not resume the share";
  EXPECT_TRUE(display.wait_for(
      "own-06-resumed", [&](const Screenshot& shot) { return body_pixels(shot, rgb_of(MARK_COLOUR)) > 400; }, 15s));
}

}  // namespace e2e
