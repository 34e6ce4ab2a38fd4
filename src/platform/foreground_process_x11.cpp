/*
 * Finds the program behind an X window by going from the window to a process id and from there to
 * a name under /proc. foreground_image reads the active window from the root and passes it to
 * window_image, which checks the process id and host before process_image_name resolves them. Both
 * share one lazily opened connection with its cached atoms and host name, and check its error
 * state after reading properties.
 */
#include "platform/foreground_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <limits.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>

#include "base/text_case.h"
#include "base/utf8.h"
#include "platform/x_connection.h"

namespace {
std::optional<std::string> read_link(const std::string& path) {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
  // readlink adds no terminator and cuts long targets silently, so a completely filled buffer is
  // treated as cut off and refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// argv[0] of a process's command line.
std::optional<std::string> first_argument(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  // Arguments in cmdline are separated by NUL bytes, so reading up to the first one yields
  // argv[0], spaces included.
  std::getline(in, line, '\0');
  if (line.empty()) return std::nullopt;
  return line;
}

std::string host_name() {
  std::array<char, 256> buffer{};
  // The last byte is held back and stays zero, so the name is terminated even if it was cut.
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return buffer.data();
}
}  // namespace

std::optional<std::string> process_image_name(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  auto target = read_link("/proc/" + std::to_string(pid) + "/exe");
  if (!target) return std::nullopt;
  auto name = executable_file_name(*target);
  // An ordinary program is done here. If exe leads to "wine64-preloader" and argv[0] is
  // "C:\Games\Game.exe", the steps below give "game.exe"; if argv[0] names a loader too, the real
  // program is unknown and nothing is returned.
  if (!name || !is_program_loader(*name)) return name;
  auto program = first_argument(pid);
  if (!program) return std::nullopt;
  auto inner = executable_file_name(*program);
  if (inner && is_program_loader(*inner)) return std::nullopt;
  return inner;
}

struct ForegroundProcessReader::Connection {
  XConnection x;
  Atom active = None, pid = None, machine = None;
  std::string host;
};

ForegroundProcessReader::ForegroundProcessReader() = default;
ForegroundProcessReader::~ForegroundProcessReader() = default;

bool ForegroundProcessReader::open() {
  if (connection_) return true;
  // Stored in the member only once the display is open, so a failed attempt leaves it null and the
  // next call tries again.
  auto opened = std::make_unique<Connection>();
  Display* display = opened->x.display();
  if (!display) return false;
  opened->active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  opened->pid = XInternAtom(display, "_NET_WM_PID", False);
  opened->machine = XInternAtom(display, "WM_CLIENT_MACHINE", False);
  opened->host = host_name();
  connection_ = std::move(opened);
  return true;
}

std::optional<std::string> ForegroundProcessReader::window_image(unsigned long window) {
  if (!open()) return std::nullopt;
  Display* display = connection_->x.display();
  if (window == None) return std::nullopt;
  // Both properties are read before the one error check below, which covers them together. The
  // range test there keeps the later cast to pid_t from changing the value.
  const auto pids = x_long_property(display, window, connection_->pid, XA_CARDINAL);
  const std::string machine = x_text_property(display, window, connection_->machine);
  // A window destroyed between the reads answers with BadWindow.
  if (connection_->x.failed_since_last_check() || pids.empty() || pids[0] == 0 || pids[0] > INT_MAX)
    return std::nullopt;
  // A process id of another host names some other process here.
  if (!machine.empty() && !connection_->host.empty() && machine != connection_->host) return std::nullopt;
  return process_image_name(static_cast<pid_t>(pids[0]));
}

std::optional<std::string> ForegroundProcessReader::foreground_image() {
  if (!open()) return std::nullopt;
  XConnection& x = connection_->x;
  const auto windows = x_long_property(x.display(), x.root(), connection_->active, XA_WINDOW);
  if (x.failed_since_last_check() || windows.empty()) return std::nullopt;
  // The window may be None or already gone by now; window_image handles both.
  return window_image(windows[0]);
}
