// The X11 clipboard: the CLIPBOARD selection converted to "image/png" on a
// connection of our own (the toolkit's connection is never touched), with
// the INCR protocol for pictures larger than one request.
#include "platform/clipboard_image.h"
#include "platform/x_errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <climits>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

Display* open_surviving_display() {
  install_x_error_handler();
  Display* display = XOpenDisplay(nullptr);
  survive_x_connection_loss(display);
  return display;
}

// Owns the display and the one window on it. The window goes first, while its display is still
// open, and copying is barred because two owners would close the same display twice.
class Connection {
 public:
  Connection() : display_(open_surviving_display()) {}
  ~Connection() {
    if (display_ && window_) XDestroyWindow(display_, window_);
    if (display_) {
      forget_x_connection(display_);
      XCloseDisplay(display_);
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* display() const { return display_; }
  // Created on the first call and never mapped. PropertyChangeMask has to be selected here:
  // without it no PropertyNotify would arrive and an INCR transfer would time out.
  Window window() {
    if (!window_ && display_) {
      XSetWindowAttributes attributes{};
      attributes.event_mask = PropertyChangeMask;
      window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                              CopyFromParent, CWEventMask, &attributes);
    }
    return window_;
  }

 private:
  Display* display_;
  Window window_ = 0;
};

// Waits for the next event that matches, until `deadline`.
bool next_event(Display* display, Window window, XEvent& event, Clock::time_point deadline) {
  for (;;) {
    // Xlib may already have read events into its own queue, where poll cannot see them, so the
    // queue is emptied before waiting. Events for other windows are dropped.
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (event.xany.window == window) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
  }
}

// Reads the whole property and deletes it. `type` receives its type.
bool take_property(Display* display, Window window, Atom property, std::vector<std::uint8_t>& out, Atom& type) {
  long offset = 0;
  for (;;) {
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A round asks for 1 << 20 units of 32 bits, 4 MiB. With 8-bit data a full round gives
    // 4,194,304 items, which moves the offset on by 1,048,576.
    if (XGetWindowProperty(display, window, property, offset, 1 << 20, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) != Success)
      return false;
    // Xlib hands out format 32 items as an array of long, 8 bytes each on 64-bit Linux, though
    // they count as 4 bytes in the offset.
    const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    const std::size_t bytes = items * unit;
    if (data && bytes) {
      if (out.size() + bytes > CLIPBOARD_MAX_BYTES) {
        XFree(data);
        return false;
      }
      out.insert(out.end(), data, data + bytes);
    }
    if (data) XFree(data);
    // Offsets count 32-bit units whatever the format.
    offset += static_cast<long>((items * (format == 0 ? 0 : format / 8)) / 4);
    if (after == 0 || items == 0) break;
  }
  // Reached only after a complete read. In an INCR transfer this deletion asks the owner for the
  // next piece, so it is flushed at once rather than left in the output buffer.
  XDeleteProperty(display, window, property);
  XFlush(display);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_clipboard_png(std::chrono::milliseconds timeout) {
  Connection connection;
  Display* display = connection.display();
  if (!display) return std::nullopt;
  const Window window = connection.window();
  if (!window) return std::nullopt;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom png = XInternAtom(display, "image/png", False);
  const Atom incr = XInternAtom(display, "INCR", False);
  const Atom property = XInternAtom(display, "KESTRUNE_CLIPBOARD", False);
  if (XGetSelectionOwner(display, clipboard) == None) return std::nullopt;

  XConvertSelection(display, clipboard, png, property, window, CurrentTime);
  XFlush(display);
  auto deadline = Clock::now() + timeout;
  XEvent event;
  for (;;) {
    if (!next_event(display, window, event, deadline)) return std::nullopt;
    // The PropertyNotify of the owner's first write comes before SelectionNotify and is discarded
    // here. Left in the queue, it would pass for a piece in the loop below, which would find no
    // property and stop early.
    if (event.type == SelectionNotify) break;
  }
  if (event.xselection.property == None) return std::nullopt;  // the owner has no PNG

  std::vector<std::uint8_t> bytes;
  Atom type = None;
  if (!take_property(display, window, property, bytes, type)) return std::nullopt;
  // A property of type INCR holds a size estimate, not picture data. Having read and deleted it
  // above has already started the transfer.
  if (type != incr) {
    if (type != png || bytes.empty()) return std::nullopt;
    return bytes;
  }

  // INCR: the owner writes the picture piece by piece, each time we deleted
  // the last piece; an empty piece ends it. Every piece renews the deadline.
  bytes.clear();
  for (;;) {
    deadline = Clock::now() + timeout;
    if (!next_event(display, window, event, deadline)) return std::nullopt;
    // Our own deletions raise PropertyNotify too, with state PropertyDelete; only a new value
    // means a piece is ready.
    if (event.type != PropertyNotify || event.xproperty.atom != property || event.xproperty.state != PropertyNewValue)
      continue;
    std::vector<std::uint8_t> piece;
    Atom piece_type = None;
    if (!take_property(display, window, property, piece, piece_type)) return std::nullopt;
    if (piece.empty()) break;
    // take_property caps one piece at a time, so the sum needs its own check.
    if (bytes.size() + piece.size() > CLIPBOARD_MAX_BYTES) return std::nullopt;
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}
