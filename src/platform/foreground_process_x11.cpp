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
#include "platform/x_errors.h"

namespace {
constexpr std::string_view DELETED_SUFFIX = " (deleted)";

// The last component of a path written with either kind of separator.
std::string_view last_component(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::optional<std::string> read_link(const std::string& path) {
  std::array<char, PATH_MAX> buffer{};
  const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// argv[0] of a process's command line.
std::optional<std::string> first_argument(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line, '\0');
  if (line.empty()) return std::nullopt;
  return line;
}

// Reads one property of 32-bit items; false on any failure.
bool read_cardinal(Display* display, Window window, Atom property, Atom type, unsigned long& out) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &items, &after, &data);
  const bool ok = status == Success && actual == type && format == 32 && items == 1 && data;
  if (ok) out = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return ok;
}

std::optional<std::string> read_string(Display* display, Window window, Atom property) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, property, 0, 256, False, AnyPropertyType, &actual, &format,
                                        &items, &after, &data);
  std::optional<std::string> out;
  if (status == Success && format == 8 && data) out = std::string(reinterpret_cast<char*>(data), items);
  if (data) XFree(data);
  return out;
}

std::string host_name() {
  std::array<char, 256> buffer{};
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return buffer.data();
}
}  // namespace

std::optional<std::string> executable_file_name(std::string_view path) {
  if (path.size() > DELETED_SUFFIX.size() && path.substr(path.size() - DELETED_SUFFIX.size()) == DELETED_SUFFIX)
    path.remove_suffix(DELETED_SUFFIX.size());
  const std::string_view name = last_component(path);
  if (name.empty() || !utf8_is_valid(name)) return std::nullopt;
  return utf8_lower(name);
}

bool is_program_loader(std::string_view file_name) {
  // Wine's launcher and its preloaders, for both word sizes.
  constexpr std::string_view wide = "wine64";
  for (std::string_view loader :
       {wide, wide.substr(0, 4), std::string_view("wine-preloader"), std::string_view("wine64-preloader")})
    if (file_name == loader) return true;
  return false;
}

std::optional<std::string> process_image_name(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  auto target = read_link("/proc/" + std::to_string(pid) + "/exe");
  if (!target) return std::nullopt;
  auto name = executable_file_name(*target);
  if (!name || !is_program_loader(*name)) return name;
  auto program = first_argument(pid);
  if (!program) return std::nullopt;
  auto inner = executable_file_name(*program);
  if (inner && is_program_loader(*inner)) return std::nullopt;
  return inner;
}

struct ForegroundProcessReader::Connection {
  Display* display = nullptr;
  Atom active = None, pid = None, machine = None;
  std::string host;
  ~Connection() {
    if (!display) return;
    take_x_error(display);
    XCloseDisplay(display);
  }
};

ForegroundProcessReader::ForegroundProcessReader() = default;
ForegroundProcessReader::~ForegroundProcessReader() = default;

bool ForegroundProcessReader::open() {
  if (connection_) return true;
  install_x_error_handler();
  auto opened = std::make_unique<Connection>();
  opened->display = XOpenDisplay(nullptr);
  if (!opened->display) return false;
  opened->active = XInternAtom(opened->display, "_NET_ACTIVE_WINDOW", False);
  opened->pid = XInternAtom(opened->display, "_NET_WM_PID", False);
  opened->machine = XInternAtom(opened->display, "WM_CLIENT_MACHINE", False);
  opened->host = host_name();
  connection_ = std::move(opened);
  return true;
}

std::optional<std::string> ForegroundProcessReader::window_image(unsigned long window) {
  if (!open()) return std::nullopt;
  Display* display = connection_->display;
  if (window == None) return std::nullopt;
  unsigned long pid = 0;
  const bool has_pid = read_cardinal(display, window, connection_->pid, XA_CARDINAL, pid);
  const auto machine = read_string(display, window, connection_->machine);
  XSync(display, False);
  // A window destroyed between the reads answers with BadWindow.
  if (take_x_error(display) != Success || !has_pid || pid == 0 || pid > INT_MAX) return std::nullopt;
  // A process id of another host names some other process here.
  if (machine && !machine->empty() && !connection_->host.empty() && *machine != connection_->host) return std::nullopt;
  return process_image_name(static_cast<pid_t>(pid));
}

std::optional<std::string> ForegroundProcessReader::foreground_image() {
  if (!open()) return std::nullopt;
  Display* display = connection_->display;
  unsigned long window = 0;
  const bool has_window = read_cardinal(display, DefaultRootWindow(display), connection_->active, XA_WINDOW, window);
  XSync(display, False);
  if (take_x_error(display) != Success || !has_window) return std::nullopt;
  return window_image(window);
}
