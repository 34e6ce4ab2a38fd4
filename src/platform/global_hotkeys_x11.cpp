/*
 * Grabs the keys once on a thread of its own, then sleeps in poll on two descriptors: the X
 * connection and the read end of a pipe. start makes the pipe before the thread; the destructor
 * writes one byte to it and joins. The display is opened, used and given up on that thread alone,
 * and the pipe carries the request to stop. The keys are let go before the thread ends, so they
 * are free again when the join returns.
 */
#include "platform/global_hotkeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "platform/x_connection.h"

namespace {
// Letters map to the lower-case keysyms, the unshifted ones: "C" gives XK_a + 2, which is XK_c.
KeySym keysym_of_code(std::uint8_t code) {
  if (code >= 'A' && code <= 'Z') return XK_a + (code - 'A');
  if (code >= '0' && code <= '9') return XK_0 + (code - '0');
  return NoSymbol;
}

// The modifier bit NumLock sets on this server (Mod2 on most).
unsigned int num_lock_mask(Display* display) {
  unsigned int mask = 0;
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return Mod2Mask;
  // The map has eight rows of max_keypermod key codes, and the row number is the modifier's bit:
  // NumLock in row 4 gives 1 << 4, which is Mod2Mask. Unused slots hold 0, so a NumLock without a
  // key code must not be looked up.
  for (int modifier = 0; modifier < 8 && num_lock; ++modifier)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
  XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

// Grabs one combination as a checked request: its refusal (BadAccess when
// another program holds it) comes back here, whatever error handler another
// part of the process has installed for the moment (the toolkit swaps its own
// in while it makes a window).
bool grab_key(Display* display, Window root, KeyCode key, unsigned int modifiers) {
  xcb_connection_t* connection = XGetXCBConnection(display);
  if (!connection) return false;
  const xcb_void_cookie_t cookie =
      xcb_grab_key_checked(connection, 0, static_cast<xcb_window_t>(root), static_cast<std::uint16_t>(modifiers), key,
                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  xcb_generic_error_t* error = xcb_request_check(connection, cookie);
  const bool grabbed = error == nullptr;
  free(error);
  return grabbed;
}
}  // namespace

struct GlobalHotkeys::Running {
  int stop_read = -1, stop_write = -1;
  std::thread thread;
  ~Running() {
    if (stop_read >= 0) close(stop_read);
    if (stop_write >= 0) close(stop_write);
  }
};

namespace {
void run_hotkeys(const std::string& name, int stop_fd, const std::vector<std::uint8_t>& codes,
                 const GlobalHotkeyCallbacks& callbacks) {
  // Linux rejects a thread name longer than 15 characters instead of cutting it.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
  XConnection connection;
  Display* display = connection.display();
  std::map<KeyCode, std::uint8_t> grabbed;
  std::vector<unsigned int> variants;
  Window root = None;
  if (display) {
    root = DefaultRootWindow(display);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    const unsigned int num = num_lock_mask(display);
    variants = {0, LockMask, num, LockMask | num};
    for (std::uint8_t code : codes) {
      const KeyCode key = XKeysymToKeycode(display, keysym_of_code(code));
      bool refused = key == 0;
      for (unsigned int extra : variants) {
        if (refused) break;
        refused = !grab_key(display, root, key, ControlMask | ShiftMask | extra);
      }
      // The test for key 0 matters: X reads key code 0 as AnyKey, so ungrabbing it would also
      // release the keys grabbed earlier in this loop. Ungrabbing affects this connection's grabs
      // only, not those of the other program.
      if (refused) {
        // Whatever variants were grabbed before the refusal are let go again.
        if (key != 0)
          for (unsigned int extra : variants) XUngrabKey(display, key, ControlMask | ShiftMask | extra, root);
        connection.failed_since_last_check();
        if (callbacks.taken) callbacks.taken(code);
      } else {
        grabbed[key] = code;
      }
    }
  }

  std::set<KeyCode> held;
  for (;;) {
    // Drains Xlib's own queue before poll: events already read from the socket no longer make it
    // readable, and poll would sleep on them.
    while (display && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != KeyPress && event.type != KeyRelease) continue;
      const KeyCode key = static_cast<KeyCode>(event.xkey.keycode);
      auto found = grabbed.find(key);
      if (found == grabbed.end()) continue;
      if (event.type == KeyRelease) {
        // Without detectable auto-repeat a repeat arrives as a release and a
        // press with the same time stamp.
        if (XEventsQueued(display, QueuedAfterReading) > 0) {
          // XPeekEvent blocks on an empty queue, hence the count before it. Skipping the pair
          // leaves the key in `held`.
          XEvent next;
          XPeekEvent(display, &next);
          if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode && next.xkey.time == event.xkey.time) {
            XNextEvent(display, &next);
            continue;
          }
        }
        held.erase(key);
        continue;
      }
      // Press, press, press, release calls `pressed` once; only the release makes the key ready to
      // report again.
      if (!held.insert(key).second) continue;  // a repeat of a held key
      if (callbacks.pressed) callbacks.pressed(found->second);
    }
    pollfd fds[2] = {{stop_fd, POLLIN, 0}, {display ? ConnectionNumber(display) : -1, POLLIN, 0}};
    const int ready = poll(fds, display ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) break;
    // The stop byte is never read, so the pipe stays readable. After EINTR both revents are still
    // 0 and the loop goes round again.
    if (fds[0].revents != 0) break;
    if (display && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))) break;
    if (connection.lost()) break;
  }

  if (display && !connection.lost()) {
    for (const auto& [key, code] : grabbed)
      for (unsigned int extra : variants) XUngrabKey(display, key, ControlMask | ShiftMask | extra, root);
    // Sends the buffered ungrabs and waits until the server has handled them.
    XSync(display, False);
  }
}
}  // namespace

GlobalHotkeys::GlobalHotkeys(std::unique_ptr<Running> running) : running_(std::move(running)) {}

std::unique_ptr<GlobalHotkeys> GlobalHotkeys::start(const std::string& thread_name, std::vector<std::uint8_t> codes,
                                                    GlobalHotkeyCallbacks callbacks) {
  auto running = std::make_unique<Running>();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  running->stop_read = fds[0];
  running->stop_write = fds[1];
  // If the thread cannot start, `running` goes out of scope and closes both pipe ends.
  try {
    running->thread = std::thread([name = thread_name, stop = fds[0], codes = std::move(codes),
                                   callbacks = std::move(callbacks)] { run_hotkeys(name, stop, codes, callbacks); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return std::unique_ptr<GlobalHotkeys>(new GlobalHotkeys(std::move(running)));
}

// Must not run on the hot-key thread, so a callback may not destroy this object: a thread cannot
// join itself. The pipe ends are closed after the join, when nothing polls them any more.
GlobalHotkeys::~GlobalHotkeys() {
  if (!running_ || !running_->thread.joinable()) return;
  const char stop = 1;
  while (write(running_->stop_write, &stop, 1) < 0 && errno == EINTR) {}
  running_->thread.join();
}
