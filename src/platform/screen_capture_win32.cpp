// Screen and window capture on Windows through GDI: BitBlt from the screen
// for monitors, PrintWindow for windows (which also reads covered ones), and
// the pointer drawn in with DrawIconEx. The desktop duplication interface of
// DXGI is faster but needs Direct3D 11; GDI is enough for the share's rates.
#include "platform/screen_capture.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "platform/win32_text.h"

namespace {
std::string window_title(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, title.data(), length + 1);
  title.resize(static_cast<std::size_t>(std::max(got, 0)));
  return wide_to_utf8(title);
}

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Top-level, visible, titled, not a tool window, not owned by another window, not ours.
bool shareable(HWND window, std::string* title_out) {
  if (!IsWindow(window) || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return false;
  if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == GetCurrentProcessId()) return false;
  std::string title = window_title(window);
  if (title.empty() || blank(title) || !utf8_is_valid(title)) return false;
  if (title_out) *title_out = std::move(title);
  return true;
}

DesktopRect to_rect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto& list = *reinterpret_cast<std::vector<CaptureMonitor>*>(data);
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return TRUE;
  CaptureMonitor m;
  m.bounds = to_rect(info.rcMonitor);
  m.work_area = to_rect(info.rcWork);
  // The monitor's own name from its driver, else the display's device name.
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  if (EnumDisplayDevicesW(info.szDevice, 0, &device, 0) && device.DeviceString[0])
    m.friendly_name = wide_to_utf8(device.DeviceString);
  else m.friendly_name = wide_to_utf8(info.szDevice);
  list.push_back(std::move(m));
  return TRUE;
}

BOOL CALLBACK add_window(HWND window, LPARAM data) {
  auto& list = *reinterpret_cast<std::vector<CaptureWindow>*>(data);
  CaptureWindow w;
  if (!shareable(window, &w.title)) return TRUE;
  w.id = reinterpret_cast<std::uintptr_t>(window);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  w.process_id = pid;
  list.push_back(std::move(w));
  return TRUE;
}

HWND as_window(std::uint64_t id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

// One 32-bit top-down DIB section and the memory DC it is selected into.
class Canvas {
 public:
  ~Canvas() { release(); }
  bool ensure(int width, int height) {
    if (bitmap_ && width == width_ && height == height_) return true;
    release();
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &pixels_, nullptr, 0);
    if (!dc_ || !bitmap_) {
      release();
      return false;
    }
    old_ = SelectObject(dc_, bitmap_);
    width_ = width;
    height_ = height;
    return true;
  }
  HDC dc() const { return dc_; }
  // Copies the pixels out with alpha 255.
  void copy_to(std::vector<std::uint8_t>& bgra) const {
    GdiFlush();
    const std::size_t bytes = static_cast<std::size_t>(width_) * height_ * 4;
    bgra.resize(bytes);
    std::memcpy(bgra.data(), pixels_, bytes);
    for (std::size_t i = 3; i < bytes; i += 4) bgra[i] = 255;
  }

 private:
  void release() {
    if (dc_ && old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    old_ = nullptr;
    pixels_ = nullptr;
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
};

// Draws the pointer into the canvas whose top-left corner is `origin` on the desktop.
void draw_cursor(HDC dc, POINT origin) {
  CURSORINFO cursor{};
  cursor.cbSize = sizeof cursor;
  if (!GetCursorInfo(&cursor) || !(cursor.flags & CURSOR_SHOWING)) return;
  ICONINFO icon{};
  if (!GetIconInfo(cursor.hCursor, &icon)) return;
  const int x = cursor.ptScreenPos.x - static_cast<int>(icon.xHotspot) - origin.x;
  const int y = cursor.ptScreenPos.y - static_cast<int>(icon.yHotspot) - origin.y;
  if (icon.hbmMask) DeleteObject(icon.hbmMask);
  if (icon.hbmColor) DeleteObject(icon.hbmColor);
  DrawIconEx(dc, x, y, cursor.hCursor, 0, 0, 0, nullptr, DI_NORMAL);
}

class GdiGrabber final : public ScreenGrabber {
 public:
  GdiGrabber(DesktopRect area, HWND window, bool cursor) : area_(area), window_(window), cursor_(cursor) {}

  GrabStatus grab(std::vector<std::uint8_t>& bgra, std::uint32_t& width, std::uint32_t& height,
                  std::string& error) override {
    DesktopRect area = area_;
    if (window_) {
      if (!IsWindow(window_)) return GrabStatus::closed;
      RECT r{};
      if (!GetWindowRect(window_, &r)) return GrabStatus::closed;
      area = to_rect(r);
    }
    if (area.width <= 0 || area.height <= 0) {
      error = "empty capture area";
      return GrabStatus::failed;
    }
    if (!canvas_.ensure(area.width, area.height)) {
      error = "no capture bitmap";
      return GrabStatus::failed;
    }
    bool ok;
    if (window_) {
      ok = PrintWindow(window_, canvas_.dc(), 2 /* PW_RENDERFULLCONTENT */) != 0;
    } else {
      HDC screen = GetDC(nullptr);
      ok = BitBlt(canvas_.dc(), 0, 0, area.width, area.height, screen, area.x, area.y, SRCCOPY | CAPTUREBLT) != 0;
      ReleaseDC(nullptr, screen);
    }
    if (!ok) {
      if (window_ && !IsWindow(window_)) return GrabStatus::closed;
      error = std::system_category().message(static_cast<int>(GetLastError()));
      return GrabStatus::failed;
    }
    if (cursor_) draw_cursor(canvas_.dc(), POINT{area.x, area.y});
    canvas_.copy_to(frame_);
    width = static_cast<std::uint32_t>(area.width);
    height = static_cast<std::uint32_t>(area.height);
    if (frame_ == last_) return GrabStatus::unchanged;
    last_ = frame_;
    bgra = frame_;
    return GrabStatus::frame;
  }

 private:
  DesktopRect area_;
  HWND window_;
  bool cursor_;
  Canvas canvas_;
  std::vector<std::uint8_t> frame_, last_;
};
}  // namespace

std::vector<CaptureMonitor> list_capture_monitors() {
  std::vector<CaptureMonitor> list;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

std::vector<CaptureWindow> list_capture_windows() {
  std::vector<CaptureWindow> list;
  EnumWindows(add_window, reinterpret_cast<LPARAM>(&list));
  return list;
}

bool is_shareable_window(std::uint64_t window) { return shareable(as_window(window), nullptr); }

std::uint32_t window_process_id(std::uint64_t window) {
  HWND w = as_window(window);
  if (!IsWindow(w)) return 0;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid;
}

std::unique_ptr<ScreenGrabber> open_monitor_grabber(const DesktopRect& area, bool cursor, std::string& error) {
  if (area.width <= 0 || area.height <= 0) {
    error = "empty capture area";
    return nullptr;
  }
  return std::make_unique<GdiGrabber>(area, nullptr, cursor);
}

std::unique_ptr<ScreenGrabber> open_window_grabber(std::uint64_t window, bool cursor, std::string& error) {
  if (!is_shareable_window(window)) {
    error = "the window is gone";
    return nullptr;
  }
  return std::make_unique<GdiGrabber>(DesktopRect{}, as_window(window), cursor);
}
