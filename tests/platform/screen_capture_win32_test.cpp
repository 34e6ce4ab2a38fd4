// Monitor capture on Windows reads the real desktop: a window of the test's
// own, painted in a known colour, must show in the captured picture, through
// desktop duplication where the system grants it and through GDI otherwise.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/screen_capture.h"

namespace {
constexpr int PATCH_X = 100, PATCH_Y = 100, PATCH_SIDE = 200;

// A top-most popup filled with one colour.
class ColourPatch {
 public:
  explicit ColourPatch(COLORREF colour) : brush_(CreateSolidBrush(colour)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ColourPatch::procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KestruneCapturePatch";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"patch", WS_POPUP, PATCH_X, PATCH_Y,
                              PATCH_SIDE, PATCH_SIDE, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    settle();
  }
  ~ColourPatch() {
    DestroyWindow(window_);
    DeleteObject(brush_);
  }
  bool shown() const { return window_ != nullptr; }
  void repaint(COLORREF colour) {
    DeleteObject(brush_);
    brush_ = CreateSolidBrush(colour);
    InvalidateRect(window_, nullptr, TRUE);
    settle();
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<ColourPatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_ERASEBKGND && self) {
      RECT r;
      GetClientRect(window, &r);
      FillRect(reinterpret_cast<HDC>(w), &r, self->brush_);
      return 1;
    }
    return DefWindowProcW(window, message, w, l);
  }
  // Lets the window system show the change.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      UpdateWindow(window_);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  HBRUSH brush_;
  HWND window_ = nullptr;
};

// The next new picture, looking a few times as the capture thread does.
GrabStatus next_picture(ScreenGrabber& grabber, std::vector<std::uint8_t>& bgra, std::uint32_t& w, std::uint32_t& h,
                        std::string& error) {
  GrabStatus status = GrabStatus::unchanged;
  for (int i = 0; i < 50 && status == GrabStatus::unchanged; ++i) {
    status = grabber.grab(bgra, w, h, error);
    if (status == GrabStatus::unchanged) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}

std::uint32_t pixel(const std::vector<std::uint8_t>& bgra, std::uint32_t w, int x, int y) {
  const std::uint8_t* p = &bgra[(std::size_t(y) * w + std::size_t(x)) * 4];
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Whether this session has a desktop whose pixels can be read at all.
bool desktop_readable() {
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 1, 1);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const bool ok = BitBlt(memory, 0, 0, 1, 1, screen, 0, 0, SRCCOPY) != 0;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}
}  // namespace

TEST(Win32ScreenCapture, AMonitorCaptureShowsTheDesktopAndNamesItsWay) {
  const auto monitors = list_capture_monitors();
  if (monitors.empty() || !desktop_readable()) GTEST_SKIP() << "no desktop to read in this session";
  const DesktopRect& bounds = monitors.front().bounds;
  ASSERT_GE(bounds.width, PATCH_X + PATCH_SIDE);
  ASSERT_GE(bounds.height, PATCH_Y + PATCH_SIDE);

  ColourPatch patch(RGB(255, 0, 0));
  ASSERT_TRUE(patch.shown());
  std::string error;
  auto grabber = open_monitor_grabber(bounds, false, error);
  ASSERT_TRUE(grabber) << error;
  std::vector<std::uint8_t> bgra;
  std::uint32_t w = 0, h = 0;
  ASSERT_EQ(next_picture(*grabber, bgra, w, h, error), GrabStatus::frame) << error;
  const std::string_view method = grabber->capture_method();
  std::printf("monitor capture through %.*s\n", int(method.size()), method.data());
  EXPECT_TRUE(method == "DXGI" || method == "GDI") << method;
  ASSERT_EQ(w, std::uint32_t(bounds.width));
  ASSERT_EQ(h, std::uint32_t(bounds.height));
  ASSERT_EQ(bgra.size(), std::size_t(w) * h * 4);
  const int middle = PATCH_X + PATCH_SIDE / 2 - bounds.x, top = PATCH_Y + PATCH_SIDE / 2 - bounds.y;
  EXPECT_EQ(pixel(bgra, w, middle, top), 0xFFFF0000u);  // B, G, R, A bytes: red, opaque

  // A change on the desktop comes as a new picture; then nothing changes.
  patch.repaint(RGB(0, 0, 255));
  ASSERT_EQ(next_picture(*grabber, bgra, w, h, error), GrabStatus::frame) << error;
  EXPECT_EQ(pixel(bgra, w, middle, top), 0xFF0000FFu);
  EXPECT_EQ(grabber->capture_method(), method);

  EXPECT_FALSE(open_monitor_grabber(DesktopRect{0, 0, 0, 0}, false, error));
  EXPECT_FALSE(error.empty());
}
