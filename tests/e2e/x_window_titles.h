// Finding a program's windows by their UTF-8 title straight from the X
// server, searched through the whole tree (the legacy WM_NAME that xdotool
// reads is not UTF-8 in the C locale). Include after the tests' other
// headers: Xlib defines words like None and Bool as macros.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/x_connection.h"

namespace e2e {

// The first mapped window below `w` whose _NET_WM_NAME passes `wanted`, with that name.
inline std::optional<std::pair<Window, std::string>> find_titled_window(
    Display* x, Window w, const std::function<bool(const std::string&)>& wanted) {
  XWindowAttributes a{};
  if (w != DefaultRootWindow(x) && XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable) {
    std::string name =
        x_text_property(x, w, XInternAtom(x, "_NET_WM_NAME", False), XInternAtom(x, "UTF8_STRING", False));
    if (!name.empty() && wanted(name)) return std::pair{w, std::move(name)};
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  std::optional<std::pair<Window, std::string>> found;
  if (XQueryTree(x, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = find_titled_window(x, children[i], wanted);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace e2e
