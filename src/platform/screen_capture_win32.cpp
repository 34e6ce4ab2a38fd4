// Screen and window capture on Windows. Monitors are read through DXGI
// desktop duplication (the output's picture in video memory, copied out
// only when it changed), with GDI's BitBlt from the screen where the
// duplication is refused (a remote session, a driver or system without it)
// or lost for good; windows through PrintWindow, which also reads covered
// ones. The pointer is drawn in with DrawIconEx on both ways.
#include "platform/screen_capture.h"

#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/utf8.h"
#include "platform/com_win32.h"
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
  // Replaces the pixels with `bgra`, a picture of the canvas's own size.
  void load(const std::vector<std::uint8_t>& bgra) {
    GdiFlush();
    std::memcpy(pixels_, bgra.data(), std::min(bgra.size(), static_cast<std::size_t>(width_) * height_ * 4));
  }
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

  std::string_view capture_method() const override { return "GDI"; }

 private:
  DesktopRect area_;
  HWND window_;
  bool cursor_;
  Canvas canvas_;
  std::vector<std::uint8_t> frame_, last_;
};

// ---- Desktop duplication ----

// The duplication of the one output that holds a desktop rectangle, and a
// staging texture of the rectangle's size that the CPU reads.
class DesktopDuplication {
 public:
  enum class Read { picture, same, lost, failed };

  // False with the reason when the rectangle is not within one output or
  // the output cannot be duplicated.
  bool open(const DesktopRect& area, std::string& why) {
    ComPtr<IDXGIFactory1> factory;
    HRESULT hr = CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(factory.GetAddressOf()));
    if (FAILED(hr)) return fail(why, "CreateDXGIFactory1", hr);
    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<IDXGIOutput> output;
    DXGI_OUTPUT_DESC desc{};
    if (!find_output(factory.Get(), area, adapter, output, desc)) {
      why = "no single output holds the area";
      return false;
    }
    if (desc.Rotation != DXGI_MODE_ROTATION_IDENTITY && desc.Rotation != DXGI_MODE_ROTATION_UNSPECIFIED) {
      why = "the output is rotated";
      return false;
    }
    // A device on the output's own adapter: the duplication is refused on any other.
    hr = D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                           device_.GetAddressOf(), nullptr, context_.GetAddressOf());
    if (FAILED(hr)) return fail(why, "D3D11CreateDevice", hr);
    ComPtr<IDXGIOutput1> output1;
    hr = output.As(&output1);
    if (FAILED(hr)) return fail(why, "IDXGIOutput1", hr);
    hr = output1->DuplicateOutput(device_.Get(), duplication_.GetAddressOf());
    if (FAILED(hr)) return fail(why, "DuplicateOutput", hr);
    DXGI_OUTDUPL_DESC dup{};
    duplication_->GetDesc(&dup);
    if (dup.ModeDesc.Format != DXGI_FORMAT_B8G8R8A8_UNORM) {
      why = "the output's format is not BGRA";
      return false;
    }
    offset_x_ = area.x - desc.DesktopCoordinates.left;
    offset_y_ = area.y - desc.DesktopCoordinates.top;
    width_ = area.width;
    height_ = area.height;
    return true;
  }

  // Copies the rectangle into `bgra` (rows packed) when the output showed a
  // new picture within `wait_ms`; `lost` when the duplication must be made
  // again (a mode change, a full-screen program, the secure desktop).
  Read read(std::vector<std::uint8_t>& bgra, UINT wait_ms, std::string& why) {
    DXGI_OUTDUPL_FRAME_INFO info{};
    ComPtr<IDXGIResource> resource;
    HRESULT hr = duplication_->AcquireNextFrame(wait_ms, &info, resource.GetAddressOf());
    if (hr == DXGI_ERROR_WAIT_TIMEOUT) return Read::same;
    if (hr == DXGI_ERROR_ACCESS_LOST) return Read::lost;
    if (FAILED(hr)) {
      fail(why, "AcquireNextFrame", hr);
      return Read::failed;
    }
    // Only the pointer moved: the picture is the one read last.
    if (info.LastPresentTime.QuadPart == 0) {
      duplication_->ReleaseFrame();
      return Read::same;
    }
    ComPtr<ID3D11Texture2D> texture;
    hr = resource.As(&texture);
    if (SUCCEEDED(hr)) hr = ensure_staging(texture.Get());
    if (FAILED(hr)) {
      duplication_->ReleaseFrame();
      fail(why, "staging texture", hr);
      return Read::failed;
    }
    const D3D11_BOX box{static_cast<UINT>(offset_x_),          static_cast<UINT>(offset_y_),           0,
                        static_cast<UINT>(offset_x_ + width_), static_cast<UINT>(offset_y_ + height_), 1};
    context_->CopySubresourceRegion(staging_.Get(), 0, 0, 0, 0, texture.Get(), 0, &box);
    duplication_->ReleaseFrame();
    D3D11_MAPPED_SUBRESOURCE mapped{};
    hr = context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped);
    if (FAILED(hr)) {
      fail(why, "Map", hr);
      return Read::failed;
    }
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    bgra.resize(row * height_);
    const auto* from = static_cast<const std::uint8_t*>(mapped.pData);
    for (int y = 0; y < height_; ++y) std::memcpy(bgra.data() + y * row, from + std::size_t(y) * mapped.RowPitch, row);
    context_->Unmap(staging_.Get(), 0);
    return Read::picture;
  }

 private:
  static bool fail(std::string& why, const char* what, HRESULT hr) {
    why = std::string(what) + ": " + hresult_text(hr);
    return false;
  }

  static bool contains(const RECT& r, const DesktopRect& a) {
    return a.x >= r.left && a.y >= r.top && a.x + a.width <= r.right && a.y + a.height <= r.bottom;
  }

  static bool find_output(IDXGIFactory1* factory, const DesktopRect& area, ComPtr<IDXGIAdapter1>& adapter_out,
                          ComPtr<IDXGIOutput>& output_out, DXGI_OUTPUT_DESC& desc_out) {
    ComPtr<IDXGIAdapter1> adapter;
    for (UINT a = 0; factory->EnumAdapters1(a, adapter.ReleaseAndGetAddressOf()) == S_OK; ++a) {
      ComPtr<IDXGIOutput> output;
      for (UINT o = 0; adapter->EnumOutputs(o, output.ReleaseAndGetAddressOf()) == S_OK; ++o) {
        DXGI_OUTPUT_DESC desc{};
        if (FAILED(output->GetDesc(&desc)) || !desc.AttachedToDesktop || !contains(desc.DesktopCoordinates, area))
          continue;
        adapter_out = adapter;
        output_out = output;
        desc_out = desc;
        return true;
      }
    }
    return false;
  }

  HRESULT ensure_staging(ID3D11Texture2D* source) {
    if (staging_) return S_OK;
    D3D11_TEXTURE2D_DESC desc{};
    source->GetDesc(&desc);
    desc.Width = static_cast<UINT>(width_);
    desc.Height = static_cast<UINT>(height_);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.SampleDesc = {1, 0};
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    return device_->CreateTexture2D(&desc, nullptr, staging_.GetAddressOf());
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<IDXGIOutputDuplication> duplication_;
  ComPtr<ID3D11Texture2D> staging_;
  int offset_x_ = 0, offset_y_ = 0, width_ = 0, height_ = 0;
};

// A monitor's rectangle through desktop duplication while it works, through
// GDI from the first refusal on.
class MonitorGrabber final : public ScreenGrabber {
 public:
  MonitorGrabber(DesktopRect area, bool cursor) : area_(area), cursor_(cursor) {
    std::string why;
    auto duplication = std::make_unique<DesktopDuplication>();
    if (duplication->open(area_, why)) duplication_ = std::move(duplication);
    else fall_back();
  }

  GrabStatus grab(std::vector<std::uint8_t>& bgra, std::uint32_t& width, std::uint32_t& height,
                  std::string& error) override {
    if (!duplication_) return gdi_->grab(bgra, width, height, error);
    std::string why;
    // The first picture is waited for; later ones are taken when they are there.
    auto read = duplication_->read(desktop_, have_picture_ ? 0 : FIRST_PICTURE_WAIT_MS, why);
    if (read == DesktopDuplication::Read::lost) {
      auto again = std::make_unique<DesktopDuplication>();
      if (!again->open(area_, why)) {
        fall_back();
        return gdi_->grab(bgra, width, height, error);
      }
      duplication_ = std::move(again);
      read = duplication_->read(desktop_, FIRST_PICTURE_WAIT_MS, why);
    }
    if (read == DesktopDuplication::Read::failed || read == DesktopDuplication::Read::lost) {
      fall_back();
      return gdi_->grab(bgra, width, height, error);
    }
    if (read == DesktopDuplication::Read::picture) have_picture_ = true;
    if (!have_picture_) return GrabStatus::unchanged;

    const std::optional<CURSORINFO> pointer = cursor_ ? pointer_state() : std::nullopt;
    const bool pointer_changed = cursor_ && !same_pointer(pointer, last_pointer_);
    if (read == DesktopDuplication::Read::same && !pointer_changed && !frame_.empty()) return GrabStatus::unchanged;
    last_pointer_ = pointer;
    if (pointer && (pointer->flags & CURSOR_SHOWING)) {
      if (!canvas_.ensure(area_.width, area_.height)) {
        error = "no capture bitmap";
        return GrabStatus::failed;
      }
      canvas_.load(desktop_);
      draw_cursor(canvas_.dc(), POINT{area_.x, area_.y});
      canvas_.copy_to(frame_);
    } else {
      frame_ = desktop_;
      for (std::size_t i = 3; i < frame_.size(); i += 4) frame_[i] = 255;
    }
    width = static_cast<std::uint32_t>(area_.width);
    height = static_cast<std::uint32_t>(area_.height);
    bgra = frame_;
    return GrabStatus::frame;
  }

  std::string_view capture_method() const override { return duplication_ ? "DXGI" : "GDI"; }

 private:
  static constexpr UINT FIRST_PICTURE_WAIT_MS = 200;

  static std::optional<CURSORINFO> pointer_state() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) return std::nullopt;
    return info;
  }
  static bool same_pointer(const std::optional<CURSORINFO>& a, const std::optional<CURSORINFO>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->flags == b->flags && a->hCursor == b->hCursor && a->ptScreenPos.x == b->ptScreenPos.x &&
           a->ptScreenPos.y == b->ptScreenPos.y;
  }
  void fall_back() {
    duplication_.reset();
    if (!gdi_) gdi_ = std::make_unique<GdiGrabber>(area_, nullptr, cursor_);
  }

  DesktopRect area_;
  bool cursor_;
  std::unique_ptr<DesktopDuplication> duplication_;
  std::unique_ptr<GdiGrabber> gdi_;
  bool have_picture_ = false;
  std::vector<std::uint8_t> desktop_, frame_;  // the output's picture; with the pointer drawn in
  std::optional<CURSORINFO> last_pointer_;
  Canvas canvas_;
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
  return std::make_unique<MonitorGrabber>(area, cursor);
}

std::unique_ptr<ScreenGrabber> open_window_grabber(std::uint64_t window, bool cursor, std::string& error) {
  if (!is_shareable_window(window)) {
    error = "the window is gone";
    return nullptr;
  }
  return std::make_unique<GdiGrabber>(DesktopRect{}, as_window(window), cursor);
}
