// The program behind the window that has the focus, for game detection:
// `_NET_ACTIVE_WINDOW` of the root, that window's `_NET_WM_PID`, and the
// executable the process runs (`/proc/PID/exe`). Every failure (no window
// manager, no focused window, a window that vanished mid-read, a window of a
// program on another host, a process we may not inspect) gives nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The file name of an executable path in lower case: the last component of
// `path`, without the " (deleted)" the kernel appends to a replaced file.
// Nothing when no name is left or the name is not valid UTF-8.
std::optional<std::string> executable_file_name(std::string_view path);

// Programs that run another program's image (Wine and its preloaders): their
// own executable says nothing about what the user runs.
bool is_program_loader(std::string_view file_name);

// The lower-case file name of the program process `pid` runs. For a loader,
// the name comes from the program named first on its command line (a Windows
// path such as "C:\Games\Game.exe" or a file path).
std::optional<std::string> process_image_name(pid_t pid);

// One X connection of its own, opened on first use and kept; interface
// thread. Opening or reading failures give nothing and are tried again on the
// next call.
class ForegroundProcessReader {
 public:
  ForegroundProcessReader();
  ~ForegroundProcessReader();
  ForegroundProcessReader(const ForegroundProcessReader&) = delete;
  ForegroundProcessReader& operator=(const ForegroundProcessReader&) = delete;

  // The image name of the focused window's process.
  std::optional<std::string> foreground_image();
  // The image name of the process that owns `window` (an X window id).
  std::optional<std::string> window_image(unsigned long window);

  struct Connection;

 private:
  bool open();
  std::unique_ptr<Connection> connection_;
};
