// A display connection of our own for code off the toolkit's connection:
// opened with the non-fatal error handler installed and surviving the X
// server's end, its recorded errors taken and dropped when it closes. With the readers of window properties
// every X11 file of this folder uses.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

class XConnection {
 public:
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  // Null when the display could not be opened.
  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  // Waits for every request sent so far and tells whether any of them failed.
  bool failed_since_last_check();
  // The X server went away: every request fails from now on.
  bool lost() const;

 private:
  Display* display_ = nullptr;
};

// A whole property of 32-bit items of `type` (as longs, the way Xlib hands
// them out); empty when it is missing, of another type or the request failed.
std::vector<unsigned long> x_long_property(Display* display, Window window, Atom property, Atom type);

// A property of 8-bit items of `type` as bytes; empty when it is missing, of
// another format or the request failed.
std::string x_text_property(Display* display, Window window, Atom property, Atom type = AnyPropertyType);
