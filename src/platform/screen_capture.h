// Screen and window capture on the desktop: the monitors with their friendly
// names and work areas, the application windows a user may share, and a
// grabber that reads the pixels of a monitor's rectangle or of one window
// (covered or not) with the mouse pointer drawn in. Each grabber has its own
// display connection; a window that goes away mid-read is an ordinary
// outcome ("closed"), never the end of the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct DesktopRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct CaptureMonitor {
  std::string friendly_name;  // from the display's EDID, else the monitor's own name; may be empty
  // The name is the monitor's own (a connector or server name such as
  // "DP-1" or "screen"), not one the display gives itself.
  bool name_is_technical = false;
  DesktopRect bounds;
  DesktopRect work_area;  // the part not taken by panels
};

struct CaptureWindow {
  std::uint64_t id = 0;
  std::uint32_t process_id = 0;  // 0: no process known, so no application sound
  std::string title;              // valid UTF-8, not blank
};

// In the desktop's order; empty when there is no display.
std::vector<CaptureMonitor> list_capture_monitors();
// The windows a user may share, in the window manager's order: mapped,
// titled, not tool, utility or skip-taskbar windows, not this program's own.
std::vector<CaptureWindow> list_capture_windows();
// Whether the window still exists and passes the filter above.
bool is_shareable_window(std::uint64_t window);
// The window's process id; 0 when it has none or is gone.
std::uint32_t window_process_id(std::uint64_t window);

// The friendly name in an EDID block (the monitor-name descriptor, tag 0xFC);
// empty when there is none.
std::string edid_monitor_name(const std::uint8_t* edid, std::size_t length);

enum class GrabStatus { frame, unchanged, closed, failed };

class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;
  // Reads the current picture into `bgra` (B, G, R, A bytes, rows packed,
  // alpha 255). `unchanged` when it equals the one read last; `closed` when
  // the window went away; `failed` with `error` set otherwise.
  virtual GrabStatus grab(std::vector<std::uint8_t>& bgra, std::uint32_t& width, std::uint32_t& height,
                          std::string& error) = 0;
  // How the pixels are read now ("XShm", "DXGI", "GDI", ...): a grabber may
  // fall back to a slower way when the faster one is refused or lost.
  virtual std::string_view capture_method() const = 0;
};

// A grabber of a desktop rectangle, or of a window; none with `error` set.
std::unique_ptr<ScreenGrabber> open_monitor_grabber(const DesktopRect& area, bool cursor, std::string& error);
std::unique_ptr<ScreenGrabber> open_window_grabber(std::uint64_t window, bool cursor, std::string& error);
