/*
 * Ties an X connection's lifetime to its entries in the process-wide error records, and reads
 * window properties through one helper that owns Xlib's buffer. Callers get copies, so nothing
 * they hold points into Xlib's memory.
 */
#include "platform/x_connection.h"

#include "platform/x_errors.h"

namespace {
// Enough for any list or title a window manager keeps.
constexpr long PROPERTY_MAX_LONGS = 1 << 16;

// Hands the value of `property` to `take(format, actual type, item count,
// data)` when the server has one, and frees it afterwards.
template <typename Take>
void read_property(Display* display, Window window, Atom property, Atom type, Take take) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The limit counts 32-bit units, so one read takes at most 65536 * 4 = 262144 bytes.
  if (XGetWindowProperty(display, window, property, 0, PROPERTY_MAX_LONGS, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data) {
    take(format, actual, count, data);
    XFree(data);
  }
}
}  // namespace

XConnection::XConnection() {
  install_x_error_handler();
  display_ = XOpenDisplay(nullptr);
  survive_x_connection_loss(display_);
}

XConnection::~XConnection() {
  if (!display_) return;
  // Comes before the close: a later connection may get the same Display address and would inherit
  // these records.
  forget_x_connection(display_);
  XCloseDisplay(display_);
}

bool XConnection::lost() const { return display_ && x_connection_lost(display_); }

bool XConnection::failed_since_last_check() {
  // Errors arrive some time after their requests; the round trip lets the handler record them
  // before the record is taken.
  XSync(display_, False);
  return take_x_error(display_) != Success;
}

std::vector<unsigned long> x_long_property(Display* display, Window window, Atom property, Atom type) {
  std::vector<unsigned long> out;
  read_property(display, window, property, type,
                [&](int format, Atom actual, unsigned long count, unsigned char* data) {
                  if (format == 32 && (type == AnyPropertyType || actual == type)) {
                    // On 64-bit Linux each item fills eight bytes, not four.
                    auto* items = reinterpret_cast<unsigned long*>(data);
                    out.assign(items, items + count);
                  }
                });
  return out;
}

std::string x_text_property(Display* display, Window window, Atom property, Atom type) {
  std::string out;
  read_property(display, window, property, type, [&](int format, Atom, unsigned long count, unsigned char* data) {
    if (format == 8) out.assign(reinterpret_cast<char*>(data), count);
  });
  return out;
}
