// What the end-to-end tests need of the desktop: child processes started
// without a shell, a private X display with a window manager, real input
// through XTest (xdotool) and screenshots of the root window (ImageMagick).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One child process, killed when the object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  // argv[0] is the program's path; `env` is the whole environment.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& log_file = {});
  // Takes over a child started elsewhere.
  static ChildProcess adopt(pid_t pid);
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  bool running();
  // Waits up to `timeout` for the child to end by itself; its wait status
  // (as waitpid gives it) when it did.
  std::optional<int> wait_for_end(std::chrono::milliseconds timeout);
  void signal(int number);
  // Sends SIGTERM, then SIGKILL after `grace`; reaps the child.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  void kill_now();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;  // the wait status once reaped
};

struct ToolResult {
  int status = -1;  // exit status, -1 when it did not start or was killed
  std::string out;  // standard output and error
};
// Runs a program to its end (at most `timeout`) and collects its standard output.
ToolResult run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// The test process's environment with some variables replaced.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& changes);

// An RGB picture of the screen.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  struct Pixel {
    int r = 0, g = 0, b = 0;
  };
  Pixel at(int x, int y) const;
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// A private Xvfb display with openbox on it, for one test.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  bool ready() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  // Ends the X server (and with it the window manager), as the end of a
  // desktop session does.
  void end_server();
  std::vector<std::string> env(std::vector<std::pair<std::string, std::string>> changes = {}) const;

  // xdotool and import on this display.
  ToolResult xdotool(const std::vector<std::string>& arguments) const;
  std::optional<std::string> find_window(const std::string& title, std::chrono::milliseconds timeout) const;
  std::optional<WindowGeometry> geometry(const std::string& window) const;
  void activate(const std::string& window) const;
  void click(int x, int y) const;
  void type(const std::string& text) const;
  void key(const std::string& name) const;
  // A screenshot of the root window, also kept as `name`.png among the test artifacts.
  Screenshot screenshot(const std::string& name) const;
  // Screenshots until `condition` holds or `timeout` passes; the last one is kept as `name`.
  std::optional<Screenshot> wait_for(const std::string& name, const std::function<bool(const Screenshot&)>& condition,
                                     std::chrono::milliseconds timeout) const;

 private:
  std::string display_;
  ChildProcess server_, window_manager_;
};

// Where the running test's screenshots and logs go: a folder of its own under
// $KESTRUNE_ARTIFACTS/e2e, else under the temporary directory.
std::filesystem::path artifacts_folder();
