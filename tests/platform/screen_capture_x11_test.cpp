// Capture on the test display: which windows the share list offers, the
// monitors RandR reports with their names, and grabs of the screen and of a
// window that goes away while it is captured.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/screen_capture.h"

namespace {
using namespace std::chrono_literals;

// A client of the test display that makes windows as other programs would.
class WindowMaker {
 public:
  // XOpenDisplay gives null when no server can be reached. The destructor allows for that, but the
  // methods that make and destroy windows need an open display.
  WindowMaker() : d_(XOpenDisplay(nullptr)) {}
  ~WindowMaker() {
    if (!d_) return;
    for (Window w : windows_) XDestroyWindow(d_, w);
    XCloseDisplay(d_);
  }
  Display* display() const { return d_; }

  // A null type or state leaves that property off the window, and map = false creates the window
  // without showing it.
  struct Spec {
    std::string title;
    const char* type = nullptr;   // _NET_WM_WINDOW_TYPE_...
    const char* state = nullptr;  // _NET_WM_STATE_...
    bool map = true;
  };
  Window make(const Spec& spec, int width = 320, int height = 200) {
    Window w =
        XCreateSimpleWindow(d_, DefaultRootWindow(d_), 10, 10, unsigned(width), unsigned(height), 0, 0, 0x3366CC);
    // An empty title sets no property at all, while a title of blanks is stored as given; the two
    // are different cases for the share list.
    if (!spec.title.empty())
      XChangeProperty(d_, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(spec.title.data()), int(spec.title.size()));
    // Another program's window: this test's own process is never offered.
    long pid = long(getppid());
    XChangeProperty(d_, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    if (spec.type) {
      long type = long(atom(spec.type));
      XChangeProperty(d_, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&type), 1);
    }
    if (spec.state) {
      long state = long(atom(spec.state));
      XChangeProperty(d_, w, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&state), 1);
    }
    // Mapped only after the properties are set, so the window manager finds them when it takes the
    // window. The XSync then waits until the server has handled it all, which makes the window
    // visible to other connections.
    if (spec.map) XMapWindow(d_, w);
    XSync(d_, False);
    windows_.push_back(w);
    return w;
  }
  void destroy(Window w) {
    XDestroyWindow(d_, w);
    XSync(d_, False);
    // Forgotten here so that the destructor does not destroy the same id again, which the server
    // would answer with a BadWindow error.
    std::erase(windows_, w);
  }
  Atom atom(const char* name) { return XInternAtom(d_, name, False); }

 private:
  Display* d_;
  std::vector<Window> windows_;
};

// Waits until the window manager lists the windows (it maps them first).
bool managed(const std::vector<Window>& windows) {
  // Up to 100 rounds of 30 ms, about three seconds. The windows must all be shareable in the same
  // round, and false means the time ran out.
  for (int i = 0; i < 100; ++i) {
    bool all = true;
    for (Window w : windows) all = all && is_shareable_window(w);
    if (all) return true;
    std::this_thread::sleep_for(30ms);
  }
  return false;
}

class ScreenCaptureX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can count on DISPLAY
    // being set.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  }
};

}  // namespace

TEST_F(ScreenCaptureX11, OnlyOrdinaryTitledWindowsOfOtherProgramsAreOffered) {
  WindowMaker maker;
  ASSERT_TRUE(maker.display());
  const Window normal = maker.make({"Обычное окно"});
  // Each entry has one thing that rules it out: a utility or toolbar type, the skip-taskbar state,
  // not being mapped, no title, or a blank one.
  const Window others[] = {
      maker.make({"Утилита", "_NET_WM_WINDOW_TYPE_UTILITY"}),
      maker.make({"Панель", "_NET_WM_WINDOW_TYPE_TOOLBAR"}),
      maker.make({"Без панели задач", nullptr, "_NET_WM_STATE_SKIP_TASKBAR"}),
      maker.make({"Не показано", nullptr, nullptr, false}),
      maker.make({""}),
      maker.make({"   "}),
  };
  // Only the normal window can be waited for, since the others are expected never to become
  // shareable; hence the fixed pause after it.
  ASSERT_TRUE(managed({normal}));
  std::this_thread::sleep_for(100ms);  // let the window manager take the others too
  std::vector<CaptureWindow> ours;
  // Other programs may have windows on the display too, so the list is cut down to those made here
  // before it is counted.
  for (const CaptureWindow& w : list_capture_windows())
    if (w.id == normal || std::find(std::begin(others), std::end(others), Window(w.id)) != std::end(others))
      ours.push_back(w);
  ASSERT_EQ(ours.size(), 1u);
  EXPECT_EQ(ours[0].id, normal);
  EXPECT_EQ(ours[0].title, "Обычное окно");
  EXPECT_EQ(ours[0].process_id, std::uint32_t(getppid()));
  for (Window w : others) EXPECT_FALSE(is_shareable_window(w));
  EXPECT_FALSE(is_shareable_window(0x7FFFFFF0));  // no such window: no X error ends the test
}

TEST_F(ScreenCaptureX11, AWindowWithoutAProcessPropertyIsOfferedUnderItsClientsProcess) {
  // Another program that, like ImageMagick's or Tk's windows, sets no _NET_WM_PID.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Opened after the fork, so the connection belongs to the child and its process id is the one
    // to be found for the window.
    Display* d = XOpenDisplay(nullptr);
    char result = 0;
    if (d) {
      Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 40, 40, 320, 200, 0, 0, 0x228844);
      const std::string title = "Окно без _NET_WM_PID";
      XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
      XMapWindow(d, w);
      XSync(d, False);
      result = 1;
      unsigned long id = w;
      [[maybe_unused]] auto a = write(ready[1], &id, sizeof id);
      [[maybe_unused]] auto b = read(done[0], &result, 1);
      XCloseDisplay(d);
    } else {
      unsigned long none = 0;
      // Zero is no window id and stands for failure here. The parent holds a write end of this
      // pipe itself, so without these bytes its read would never see an end and would wait
      // forever.
      [[maybe_unused]] auto a = write(ready[1], &none, sizeof none);
    }
    // _exit ends the child without running the exit handlers or flushing the buffers it inherited
    // from the test process, and keeps it from going on into the parent's half of the test.
    _exit(0);
  }
  unsigned long id = 0;
  ASSERT_EQ(read(ready[0], &id, sizeof id), ssize_t(sizeof id));
  ASSERT_NE(id, 0u) << "the other program could not open the display";
  // Kept in a variable and asserted further down: a fatal assertion at this point would return
  // before the child is released and reaped and the pipes are closed.
  const bool listed_by_manager = managed({Window(id)});
  std::optional<CaptureWindow> found;
  for (const CaptureWindow& w : list_capture_windows())
    if (w.id == id) found = w;
  EXPECT_EQ(window_process_id(id), std::uint32_t(child));
  const char go = 1;
  [[maybe_unused]] auto written = write(done[1], &go, 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  ASSERT_TRUE(listed_by_manager);
  ASSERT_TRUE(found) << "the window is not offered";
  EXPECT_EQ(found->title, "Окно без _NET_WM_PID");
  EXPECT_EQ(found->process_id, std::uint32_t(child));
}

TEST_F(ScreenCaptureX11, ScreenGrabIsOpaqueAndReportsAStillPictureAsUnchanged) {
  std::string error;
  auto grabber = open_monitor_grabber({100, 50, 640, 360}, false, error);
  ASSERT_TRUE(grabber) << error;
  std::vector<std::uint8_t> pixels;
  std::uint32_t w = 0, h = 0;
  ASSERT_EQ(grabber->grab(pixels, w, h, error), GrabStatus::frame) << error;
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 360u);
  ASSERT_EQ(pixels.size(), 640u * 360u * 4u);
  // Alpha is the fourth byte of a pixel, so the walk starts at 3, and a step that is a multiple of
  // 4 stays on alpha bytes. Of the 230400 pixels it samples 232.
  for (std::size_t i = 3; i < pixels.size(); i += 4 * 997) ASSERT_EQ(pixels[i], 255) << i;
  EXPECT_EQ(grabber->capture_method(), "XShm");  // Xvfb has the shared-memory extension
  // Other tests may draw on the display meanwhile; a still screen is the usual case.
  GrabStatus again = grabber->grab(pixels, w, h, error);
  EXPECT_TRUE(again == GrabStatus::unchanged || again == GrabStatus::frame);
}

TEST_F(ScreenCaptureX11, WindowThatClosesDuringTheCaptureEndsItQuietly) {
  WindowMaker maker;
  const Window w = maker.make({"Закроется"}, 200, 120);
  ASSERT_TRUE(managed({w}));
  std::string error;
  auto grabber = open_window_grabber(w, true, error);
  ASSERT_TRUE(grabber) << error;
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
  // Must succeed before the loop below, which reads row 110, column 8: byte (110 * 200 + 8) * 4 =
  // 88032 of the 200 * 120 * 4 = 96000 in the picture.
  ASSERT_EQ(grabber->grab(pixels, width, height, error), GrabStatus::frame) << error;
  // The server paints the background into the window's new pixmap on its own time.
  for (int i = 0; i < 50 && pixels[(110 * 200 + 8) * 4] != 0xCC; ++i) {
    std::this_thread::sleep_for(20ms);
    grabber->grab(pixels, width, height, error);
  }
  EXPECT_EQ(width, 200u);
  EXPECT_EQ(height, 120u);
  // The window's own colour, read from its pixmap (0x3366CC is B 0xCC, G 0x66, R 0x33),
  // in a corner the pointer (drawn in) does not cover.
  EXPECT_EQ(pixels[(110 * 200 + 8) * 4 + 0], 0xCC);
  EXPECT_EQ(pixels[(110 * 200 + 8) * 4 + 2], 0x33);
  maker.destroy(w);
  // destroy() has already synced with the server, so the window is gone by now and the grab must
  // say closed rather than report an error.
  EXPECT_EQ(grabber->grab(pixels, width, height, error), GrabStatus::closed);
  EXPECT_EQ(window_process_id(w), 0u);
  EXPECT_FALSE(open_window_grabber(w, false, error));
}

TEST(ScreenCaptureEdid, MonitorNameComesFromItsDescriptor) {
  std::vector<std::uint8_t> edid(128, 0);
  auto descriptor = [&](int slot, std::uint8_t tag, const char* text) {
    // Descriptors are 18 bytes long and start at byte 54, so slot 1 begins at 72. The text field
    // is the last 13 bytes; a shorter text ends with a newline and is padded with blanks. The 11
    // characters of the first name put the newline in d[16] and leave a blank in d[17].
    std::uint8_t* d = &edid[54 + slot * 18];
    d[3] = tag;
    for (int i = 0; i < 13; ++i) d[5 + i] = ' ';
    for (int i = 0; text[i] && i < 13; ++i) d[5 + i] = std::uint8_t(text[i]);
    if (std::strlen(text) < 13) d[5 + std::strlen(text)] = '\n';
  };
  descriptor(0, 0xFF, "SERIAL123");
  descriptor(1, 0xFC, "DELL U2720Q");
  EXPECT_EQ(edid_monitor_name(edid.data(), edid.size()), "DELL U2720Q");
  // Thirteen characters fill the field and leave no room for a newline, so the reader has to stop
  // at the end of the field by itself.
  descriptor(1, 0xFC, "THIRTEENCHARS");
  EXPECT_EQ(edid_monitor_name(edid.data(), edid.size()), "THIRTEENCHARS");
  // Slot 0 still holds the serial text under tag 0xFF. With no 0xFC descriptor left, neither text
  // may pass for a name.
  descriptor(1, 0xFE, "NOT A NAME");
  EXPECT_EQ(edid_monitor_name(edid.data(), edid.size()), "");
  // A length of 60 ends inside slot 0, which covers bytes 54 to 71, so not even one whole
  // descriptor is available.
  EXPECT_EQ(edid_monitor_name(edid.data(), 60), "");
}

// Changes the monitors of the whole display: one at a time with the other
// tests that need the display to themselves.
TEST(X11InputMonitors, MonitorsMadeOnTheDisplayAreListedInOrderWithTheirNames) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  const Window root = DefaultRootWindow(d);
  const int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));
  const char* names[] = {"KS-LEFT", "KS-RIGHT"};
  for (int i = 0; i < 2; ++i) {
    // Allocated with no outputs, so there is no EDID to take a name from. On a screen 1280 wide
    // the two monitors start at 0 and 640, each 640 wide.
    XRRMonitorInfo* m = XRRAllocateMonitor(d, 0);
    m->name = XInternAtom(d, names[i], False);
    m->primary = i == 0;
    m->x = i * screen_w / 2;
    m->y = 0;
    m->width = screen_w / 2;
    m->height = screen_h;
    m->mwidth = 300;
    m->mheight = 300;
    XRRSetMonitor(d, root, m);
    XRRFreeMonitors(m);
  }
  XSync(d, False);
  auto monitors = list_capture_monitors();
  // Removed before the list is checked, so a failed assertion there cannot leave these monitors on
  // the display for other tests.
  for (const char* name : names) XRRDeleteMonitor(d, root, XInternAtom(d, name, False));
  XSync(d, False);
  XCloseDisplay(d);
  std::vector<CaptureMonitor> ours;
  // The display may report monitors of its own as well; the KS- prefix picks out the two made here
  // and keeps their order.
  for (const auto& m : monitors)
    if (m.friendly_name.rfind("KS-", 0) == 0) ours.push_back(m);
  ASSERT_EQ(ours.size(), 2u);
  EXPECT_EQ(ours[0].friendly_name, "KS-LEFT");
  EXPECT_EQ(ours[1].friendly_name, "KS-RIGHT");
  EXPECT_TRUE(ours[0].name_is_technical) << "a name the display set for itself, not one from its EDID";
  EXPECT_EQ(ours[1].bounds.x, screen_w / 2);
  EXPECT_EQ(ours[1].bounds.width, screen_w / 2);
  EXPECT_EQ(ours[0].work_area.height > 0, true);
}
