// X11 capture: monitors from RandR, windows from the window manager's client
// list, pixels with MIT-SHM into a segment reused between frames (the root
// for a monitor, the window's Composite pixmap for a window), the pointer
// from XFixes. Plain XGetImage only where MIT-SHM is missing: it is some
// twenty times slower at 1080p.
#include "platform/screen_capture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <libyuv/planar_functions.h>
#include <libyuv/row.h>

#include "base/utf8.h"
#include "platform/x_connection.h"

namespace {

// With only_if_exists False the server makes the atom when nobody has named it yet, so the
// comparisons below never run against None.
Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// True for an empty string too. The range '\t' to '\r' covers tab, line feed, vertical tab, form
// feed and carriage return; bytes of multi-byte UTF-8 characters fall outside it whether char is
// signed or not.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// The process of the client that made the window, as the X server knows it
// (the X-Resource extension, 1.2 or later); 0 for a client it knows no
// process of (one that connected over the network).
std::uint32_t client_process_of(Display* d, Window w) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // XResQueryClientIds needs 1.2: a server reporting 1.1 ends here with 0, one reporting 2.0 goes
  // on.
  if (!XResQueryExtension(d, &event_base, &error_base) || !XResQueryVersion(d, &major, &minor) ||
      (major < 1 || (major == 1 && minor < 2)))
    return 0;
  // The extension takes any resource id of a client to name that client, so the window's own id
  // serves.
  XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  if (XResQueryClientIds(d, 1, &spec, &count, &values) != Success) return 0;
  std::uint32_t pid = 0;
  for (long i = 0; i < count && pid == 0; ++i)
    if (XResGetClientIdType(&values[i]) == XRES_CLIENT_ID_PID) {
      const pid_t found = XResGetClientPid(&values[i]);
      if (found > 0) pid = std::uint32_t(found);
    }
  XResClientIdsDestroy(count, values);
  return pid;
}

// The window manager's _NET_WM_PID, else the X server's record of the
// window's client: ImageMagick's and Tk's windows set no _NET_WM_PID.
std::uint32_t process_of(Display* d, Window w) {
  // An empty property and a stored 0 both count as unset and lead to the server's record.
  auto pid = x_long_property(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL);
  if (!pid.empty() && pid[0] != 0) return std::uint32_t(pid[0]);
  return client_process_of(d, w);
}

// The window filter without the round trip that checks the window still exists.
bool shareable(Display* d, Window w, std::string* title_out) {
  // The cheap tests come first and the title last. title_out may be null and is written only when
  // the window is accepted. An iconified window is normally unmapped and fails the IsViewable
  // test.
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable) return false;
  // An InputOnly window has no pixels to read.
  if (attributes.c_class == InputOnly) return false;
  const std::uint32_t pid = process_of(d, w);
  // Leaves out this program's own windows. An unknown process is 0, which never equals getpid(),
  // so such a window stays in.
  if (pid == std::uint32_t(getpid())) return false;
  // A window may list several types, and one from the excluded set is enough to reject it. A
  // window with no type property passes.
  for (unsigned long type : x_long_property(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM))
    for (const char* left_out :
         {"_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_DOCK",
          "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH",
          "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_TOOLTIP"})
      if (type == atom(d, left_out)) return false;
  for (unsigned long state : x_long_property(d, w, atom(d, "_NET_WM_STATE"), XA_ATOM))
    if (state == atom(d, "_NET_WM_STATE_SKIP_TASKBAR")) return false;
  // The UTF-8 name wins and the older WM_NAME is only a fallback. Whichever was taken must be
  // valid UTF-8 and hold more than whitespace.
  std::string title = x_text_property(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"));
  if (title.empty()) title = x_text_property(d, w, XA_WM_NAME, XA_STRING);
  if (!utf8_is_valid(title) || blank(title)) return false;
  if (title_out) *title_out = std::move(title);
  return true;
}

// Right and bottom edges are exclusive, so rectangles that only touch give the empty result.
// {0,0,1920,1080} with {1900,0,100,50} gives x0 = 1900 and x1 = min(1920, 2000) = 1920, hence
// {1900,0,20,50}.
DesktopRect intersect(const DesktopRect& a, const DesktopRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// A monitor can be fed by several outputs, as when mirrored; the first output whose EDID yields a
// name decides. Empty when none does.
std::string monitor_edid_name(Display* d, const XRRMonitorInfo& monitor) {
  const Atom edid = atom(d, RR_PROPERTY_RANDR_EDID);
  for (int i = 0; i < monitor.noutput; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length 256 counts 32-bit units, so up to 1024 bytes of EDID are fetched.
    if (XRRGetOutputProperty(d, monitor.outputs[i], edid, 0, 256, False, False, AnyPropertyType, &type, &format, &count,
                             &after, &data) == Success &&
        data) {
      // count is in items of the returned format, so it is a byte length only when format is 8.
      if (format == 8) name = edid_monitor_name(data, count);
      XFree(data);
    }
    if (!name.empty()) return name;
  }
  return {};
}

// ---- Grabbing ----

class X11Grabber final : public ScreenGrabber {
 public:
  // A window of 0 means monitor capture, and the other methods branch on that. start_monitor or
  // start_window must succeed before the first grab.
  X11Grabber(Window window, bool cursor) : window_(window), show_cursor_(cursor) {}
  // The image goes first, then the pixmap, then the redirection. With no display none of the three
  // was ever set, so nothing here touches a null connection.
  ~X11Grabber() override {
    release_image();
    if (pixmap_) XFreePixmap(conn_.display(), pixmap_);
    if (redirected_) XCompositeUnredirectWindow(conn_.display(), window_, CompositeRedirectAutomatic);
    if (conn_.display()) XSync(conn_.display(), False);
  }

  bool start_monitor(const DesktopRect& area, std::string& error) {
    if (!conn_.display()) return fail(error, "Нет доступа к экрану");
    area_ = area;
    drawable_ = conn_.root();
    XWindowAttributes root;
    XGetWindowAttributes(conn_.display(), drawable_, &root);
    visual_ = root.visual;
    depth_ = root.depth;
    // Clips to the root so a read never reaches outside it, which the server would refuse. With a
    // root 3000 wide, {1920,0,1920,1080} becomes {1920,0,1080,1080}.
    area_ = intersect(area, {0, 0, root.width, root.height});
    if (area_.width <= 0 || area_.height <= 0) return fail(error, "Экран недоступен");
    init_extensions();
    return true;
  }

  bool start_window(std::string& error) {
    if (!conn_.display()) return fail(error, "Нет доступа к экрану");
    init_extensions();
    Display* d = conn_.display();
    int event_base = 0, error_base = 0;
    if (XCompositeQueryExtension(d, &event_base, &error_base)) {
      // The window's own pixmap keeps its picture while other windows cover it.
      XCompositeRedirectWindow(d, window_, CompositeRedirectAutomatic);
      // Stays false when the redirect failed; the window is then read directly and the destructor
      // has nothing to undo.
      redirected_ = !conn_.failed_since_last_check();
    }
    // drawable_ is still 0 here, which makes this first refresh choose the drawable whatever the
    // window's size.
    if (!refresh_window()) return fail(error, "Окно закрыто");
    return true;
  }

  // One read of the captured area. bgra, width and height are written only when the result is
  // frame; for unchanged the caller's buffer is left as it was. A window that vanishes gives
  // closed, other trouble gives failed with a text.
  GrabStatus grab(std::vector<std::uint8_t>& bgra, std::uint32_t& width, std::uint32_t& height,
                  std::string& error) override {
    Display* d = conn_.display();
    // A window is looked up anew on every grab, so moves and resizes are followed. A monitor's
    // area stays as start_monitor set it.
    if (window_ && !refresh_window()) return GrabStatus::closed;
    const int w = area_.width, h = area_.height;
    if (!ensure_image(w, h)) {
      error = "Не удалось прочитать экран";
      return GrabStatus::failed;
    }
    bool ok;
    if (shm_) {
      ok = XShmGetImage(d, drawable_, image_, area_.x, area_.y, AllPlanes);
    } else {
      // XGetImage allocates a new image each time, so the previous one is freed first. The
      // assignment then overwrites the pointer even on failure, leaving no dangling image_.
      if (image_) XDestroyImage(image_);
      image_ = XGetImage(d, drawable_, area_.x, area_.y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
      ok = image_ != nullptr;
    }
    // The connection's failure check stands first so that it runs whatever ok says, before
    // window_alive makes a check of its own. That second look separates a window closed during the
    // read from a real read error.
    if (conn_.failed_since_last_check() || !ok || !image_) {
      if (window_ && !window_alive()) return GrabStatus::closed;
      error = "Не удалось прочитать экран";
      return GrabStatus::failed;
    }
    // The row arithmetic and the libyuv calls below assume four bytes a pixel.
    if (image_->bits_per_pixel != 32) {
      error = "Формат экрана не поддерживается";
      return GrabStatus::failed;
    }
    const auto* raw = reinterpret_cast<const std::uint8_t*>(image_->data);
    // pitch may exceed row because of padding at the line ends, so lines are compared and copied
    // one by one and last_ is kept tightly packed.
    const std::size_t row = std::size_t(w) * 4, pitch = std::size_t(image_->bytes_per_line);
    // On the first grab last_ is empty and the sizes differ, so a frame is always delivered.
    bool same = last_.size() == row * h;
    for (int y = 0; same && y < h; ++y) same = std::memcmp(raw + y * pitch, last_.data() + y * row, row) == 0;
    // Runs even when the pixels are the same, because read_cursor is what sets pointer_moved_.
    // With the cursor switched off it is skipped and pointer_moved_ stays false.
    const bool pointer = show_cursor_ && read_cursor();
    if (same && !pointer_moved_) return GrabStatus::unchanged;
    // Keeps the pixels as read, before the pointer is drawn. With the pointer in last_, the next
    // comparison would differ on a still screen.
    last_.resize(row * h);
    libyuv::CopyPlane(raw, int(pitch), last_.data(), int(row), int(row), h);
    bgra.resize(row * h);
    libyuv::CopyPlane(raw, int(pitch), bgra.data(), int(row), int(row), h);
    // The padding byte of a 24-bit visual is not alpha: make every pixel opaque.
    opaque_.assign(std::size_t(w), 0xFF);
    // opaque_ holds one line of 0xFF; the source stride of 0 makes libyuv reuse it for all h
    // lines.
    libyuv::ARGBCopyYToAlpha(opaque_.data(), 0, bgra.data(), int(row), w, h);
    if (pointer) draw_cursor(bgra, w, h);
    width = std::uint32_t(w);
    height = std::uint32_t(h);
    return GrabStatus::frame;
  }

  // Tells which kind of image is held now. shm_ turns true only in ensure_image, so before the
  // first grab this says XGetImage.
  std::string_view capture_method() const override { return shm_ ? "XShm" : "XGetImage"; }

 private:
  static bool fail(std::string& error, const char* text) {
    error = text;
    return false;
  }

  void init_extensions() {
    Display* d = conn_.display();
    shm_available_ = XShmQueryExtension(d);
    int event_base = 0, error_base = 0;
    fixes_ = XFixesQueryExtension(d, &event_base, &error_base);
  }

  // Called after a failed read, to tell a window that is gone or unmapped from one that merely
  // could not be read.
  bool window_alive() {
    XWindowAttributes attributes;
    const Status got = XGetWindowAttributes(conn_.display(), window_, &attributes);
    return !conn_.failed_since_last_check() && got && attributes.map_state == IsViewable;
  }

  // Follows the window's size and place; false when it is gone or unmapped.
  bool refresh_window() {
    Display* d = conn_.display();
    XWindowAttributes attributes;
    const Status got = XGetWindowAttributes(d, window_, &attributes);
    if (conn_.failed_since_last_check() || !got || attributes.map_state != IsViewable) return false;
    Window child = 0;
    int rx = 0, ry = 0;
    // Finds where the window's top left corner lies on the root. read_cursor needs it, since the
    // pointer is reported in root coordinates.
    XTranslateCoordinates(d, window_, conn_.root(), 0, 0, &rx, &ry, &child);
    origin_x_ = rx;
    origin_y_ = ry;
    // Must be worked out before area_ and depth_ are overwritten below.
    const bool resized = attributes.width != area_.width || attributes.height != area_.height ||
                         attributes.depth != depth_ || !drawable_;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    area_ = {0, 0, attributes.width, attributes.height};
    if (resized) {
      if (pixmap_) XFreePixmap(d, pixmap_);
      pixmap_ = 0;
      // A redirected window gets a new pixmap when it is resized, while the old name keeps the old
      // picture, so the name is taken again. If that fails, the window itself becomes the
      // drawable.
      if (redirected_) pixmap_ = XCompositeNameWindowPixmap(d, window_);
      if (conn_.failed_since_last_check()) pixmap_ = 0;
      drawable_ = pixmap_ ? pixmap_ : window_;
    }
    return true;
  }

  // shm_ says which kind of image_ is held. For a shared one the server detaches first and XSync
  // waits for it; XDestroyImage then frees only the structure, and shmdt unmaps the pixels.
  void release_image() {
    if (!image_) return;
    if (shm_) {
      XShmDetach(conn_.display(), &segment_);
      XSync(conn_.display(), False);
      XDestroyImage(image_);
      shmdt(segment_.shmaddr);
      shm_ = false;
    } else {
      XDestroyImage(image_);
    }
    image_ = nullptr;
  }

  // True does not promise an image: when shared memory cannot be had, image_ stays null and shm_
  // false, and grab takes the XGetImage path. Only an empty size gives false.
  bool ensure_image(int w, int h) {
    if (w <= 0 || h <= 0) return false;
    if (image_ && image_->width == w && image_->height == h && image_->depth == depth_) return true;
    release_image();
    if (!shm_available_) return true;  // XGetImage makes one per read
    Display* d = conn_.display();
    // Makes only the structure, with no pixel memory yet; its bytes_per_line then sets the
    // segment's size. 1920x1080 at 32 bits needs 7680 * 1080 = 8294400 bytes.
    image_ = XShmCreateImage(d, visual_, unsigned(depth_), ZPixmap, nullptr, &segment_, unsigned(w), unsigned(h));
    if (!image_) return true;
    segment_.shmid = shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * h, IPC_CREAT | 0600);
    // shm_available_ is kept here, so the next grab tries again. A failed attach below turns
    // shared memory off for the life of this grabber.
    if (segment_.shmid < 0) {
      XDestroyImage(image_);
      image_ = nullptr;
      return true;
    }
    segment_.shmaddr = image_->data = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    segment_.readOnly = False;
    // Marked for removal at once: it goes when both sides have detached, also after a crash.
    const bool attached =
        segment_.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(d, &segment_) && !conn_.failed_since_last_check();
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (!attached) {
      if (segment_.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment_.shmaddr);
      // The address is unmapped or was never valid, so the image must not keep it when it is
      // destroyed.
      image_->data = nullptr;
      XDestroyImage(image_);
      image_ = nullptr;
      shm_available_ = false;
      return true;
    }
    shm_ = true;
    return true;
  }

  // Reads the pointer's picture; true when it is over the captured area.
  bool read_cursor() {
    // Reset first, so that the early returns report a pointer that has not moved.
    pointer_moved_ = false;
    if (!fixes_) return false;
    XFixesCursorImage* image = XFixesGetCursorImage(conn_.display());
    if (!image) return false;
    // XFixes reports the hotspot's place on the root; taking off the hotspot offset gives the
    // picture's left edge. With image->x 1930, xhot 4 and a monitor starting at 1920, x is 6.
    const int x = image->x - image->xhot - (window_ ? origin_x_ : area_.x);
    const int y = image->y - image->yhot - (window_ ? origin_y_ : area_.y);
    cursor_w_ = image->width;
    cursor_h_ = image->height;
    cursor_.resize(std::size_t(cursor_w_) * cursor_h_);
    // XFixes hands 32-bit premultiplied ARGB in longs.
    for (std::size_t i = 0; i < cursor_.size(); ++i) cursor_[i] = std::uint32_t(image->pixels[i]);
    XFree(image);
    // Compares places relative to the captured area, so a window moved under a resting pointer
    // counts as movement too.
    pointer_moved_ = x != cursor_x_ || y != cursor_y_;
    cursor_x_ = x;
    cursor_y_ = y;
    // A partly visible pointer counts: at x = -5 with a width of 24, 19 columns still show.
    return x < area_.width && y < area_.height && x + cursor_w_ > 0 && y + cursor_h_ > 0;
  }

  void draw_cursor(std::vector<std::uint8_t>& bgra, int w, int h) {
    const int x0 = std::max(cursor_x_, 0), y0 = std::max(cursor_y_, 0);
    const int x1 = std::min(cursor_x_ + cursor_w_, w), y1 = std::min(cursor_y_ + cursor_h_, h);
    if (x1 <= x0 || y1 <= y0) return;
    // Skips the part cut off at the left and top. With cursor_x_ -5, cursor_y_ 10 and a width of
    // 24, x0 is 0 and y0 is 10, so src starts (0 * 24 + 5) * 4 = 20 bytes in.
    const auto* src = reinterpret_cast<const std::uint8_t*>(cursor_.data()) +
                      (std::size_t(y0 - cursor_y_) * cursor_w_ + (x0 - cursor_x_)) * 4;
    std::uint8_t* dst = bgra.data() + (std::size_t(y0) * w + x0) * 4;
    // The pointer is premultiplied, which is what the blend expects.
    libyuv::ARGBBlend(src, cursor_w_ * 4, dst, w * 4, dst, w * 4, x1 - x0, y1 - y0);
  }

  XConnection conn_;
  Window window_ = 0;
  bool show_cursor_ = false;
  bool redirected_ = false;
  // The named Composite pixmap, owned here; 0 for a monitor or when the window is read directly.
  Pixmap pixmap_ = 0;
  Drawable drawable_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  // In drawable_'s coordinates: a part of the root for a monitor, the whole window from 0,0 for a
  // window.
  DesktopRect area_;
  int origin_x_ = 0, origin_y_ = 0;
  // shm_available_ says shared memory is worth trying; shm_ says the present image_ lives in it.
  bool shm_available_ = false, shm_ = false, fixes_ = false;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  std::vector<std::uint8_t> last_, opaque_;
  std::vector<std::uint32_t> cursor_;
  // The picture's top left corner relative to the captured area; negative when it hangs over the
  // left or top edge.
  int cursor_x_ = 0, cursor_y_ = 0, cursor_w_ = 0, cursor_h_ = 0;
  bool pointer_moved_ = false;
};

}  // namespace

std::vector<CaptureMonitor> list_capture_monitors() {
  std::vector<CaptureMonitor> out;
  XConnection conn;
  Display* d = conn.display();
  if (!d) return out;
  // Stands in when the window manager gives no work area. Half of INT32_MAX leaves room for
  // intersect to add x and width without overflow.
  DesktopRect work{0, 0, INT32_MAX / 2, INT32_MAX / 2};
  auto area = x_long_property(d, conn.root(), atom(d, "_NET_WORKAREA"), XA_CARDINAL);
  // The property holds four numbers for each virtual desktop; the first desktop's are used for all
  // monitors.
  if (area.size() >= 4) work = {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(d, conn.root(), True, &count);
  for (int i = 0; monitors && i < count; ++i) {
    CaptureMonitor m;
    m.bounds = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
    m.work_area = intersect(m.bounds, work);
    // No overlap with the work area, so the whole monitor is taken instead of an empty rectangle.
    if (m.work_area.width == 0) m.work_area = m.bounds;
    m.friendly_name = monitor_edid_name(d, monitors[i]);
    // Falls back to RandR's own name for the monitor, typically a connector such as HDMI-1, and
    // marks it so callers can tell it from a product name.
    if (m.friendly_name.empty() && monitors[i].name) {
      if (char* name = XGetAtomName(d, monitors[i].name)) {
        if (utf8_is_valid(name)) {
          m.friendly_name = name;
          m.name_is_technical = true;
        }
        XFree(name);
      }
    }
    out.push_back(std::move(m));
  }
  if (monitors) XRRFreeMonitors(monitors);
  conn.failed_since_last_check();
  return out;
}

std::vector<CaptureWindow> list_capture_windows() {
  std::vector<CaptureWindow> out;
  XConnection conn;
  Display* d = conn.display();
  if (!d) return out;
  for (unsigned long w : x_long_property(d, conn.root(), atom(d, "_NET_CLIENT_LIST"), XA_WINDOW)) {
    CaptureWindow window;
    if (!shareable(d, Window(w), &window.title)) continue;
    window.id = w;
    // Without a known process the window is still offered; its share just
    // cannot carry the application's sound.
    window.process_id = process_of(d, Window(w));
    out.push_back(std::move(window));
  }
  conn.failed_since_last_check();  // a window that went away meanwhile is just left out
  return out;
}

bool is_shareable_window(std::uint64_t window) {
  XConnection conn;
  if (!conn.display() || window == 0) return false;
  const bool ok = shareable(conn.display(), Window(window), nullptr);
  // Asked after the lookup, since the errors that matter come from shareable's own requests.
  return !conn.failed_since_last_check() && ok;
}

std::uint32_t window_process_id(std::uint64_t window) {
  XConnection conn;
  if (!conn.display() || window == 0) return 0;
  const std::uint32_t pid = process_of(conn.display(), Window(window));
  return conn.failed_since_last_check() ? 0 : pid;
}

std::unique_ptr<ScreenGrabber> open_monitor_grabber(const DesktopRect& area, bool cursor, std::string& error) {
  // Window 0 selects monitor capture. When the start fails, the grabber is destroyed on return and
  // error holds the reason.
  auto grabber = std::make_unique<X11Grabber>(0, cursor);
  if (!grabber->start_monitor(area, error)) return nullptr;
  return grabber;
}

std::unique_ptr<ScreenGrabber> open_window_grabber(std::uint64_t window, bool cursor, std::string& error) {
  auto grabber = std::make_unique<X11Grabber>(Window(window), cursor);
  if (!grabber->start_window(error)) return nullptr;
  return grabber;
}
