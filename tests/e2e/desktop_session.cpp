/*
 * Runs programs as child processes and drives a private X display through command-line tools, so a
 * test can type, click and read back pixels. PrivateDisplay starts Xvfb, learns the display number
 * over a pipe, then starts openbox on it; its input, window and screenshot calls pass DISPLAY to a
 * short-lived tool through run_tool. Screenshots go through a PNG in the artifacts folder and come
 * back as RGB bytes. ChildProcess owns the long-running programs and stops them on destruction.
 * Failures come back as empty results, a missing status or pid -1, not as exceptions.
 */
#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

extern char** environ;

namespace {
using namespace std::chrono_literals;

// The pointers lead into the caller's strings, so `values` must outlive the result and stay
// unchanged. The closing null is the end mark that posix_spawn expects for both argv and envp.
std::vector<char*> c_strings(const std::vector<std::string>& values) {
  std::vector<char*> out;
  for (const std::string& v : values) out.push_back(const_cast<char*>(v.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts argv with stdout (and stderr) going to `out_fd` when given, else to
// `log_file` (or /dev/null). Returns the pid or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd,
            const std::filesystem::path& log_file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is at its end from the start, so a program that reads it cannot wait on the
  // test's terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
  } else {
    const std::string target = log_file.empty() ? std::string("/dev/null") : log_file.string();
    // Append mode keeps what an earlier program wrote to the same log. Descriptor 2 is copied from
    // 1 afterwards, so it must follow this open to reach the log too.
    posix_spawn_file_actions_addopen(&actions, 1, target.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so a stop reaches the children it starts too.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args = c_strings(argv);
  std::vector<char*> envp = c_strings(env);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so callers resolve argv[0] with find_program first.
  if (posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// A name with a slash is taken as a path and returned as it is. A name found nowhere on PATH also
// comes back unchanged, and the spawn then takes it relative to the current directory.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return name;
}
}  // namespace

// ---------------- ChildProcess ----------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::filesystem::path& log_file) {
  std::vector<std::string> resolved = argv;
  resolved[0] = find_program(argv[0]);
  pid_ = spawn(resolved, env, -1, log_file);
}

// Takes over a process started elsewhere. It must be a child of this process that nobody has
// waited for yet, since running() and stop() rely on waitpid.
ChildProcess ChildProcess::adopt(pid_t pid) {
  ChildProcess child;
  child.pid_ = pid;
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), reaped_(other.reaped_) {
  // Without this the moved-from object's destructor would stop the process that now belongs to the
  // new owner.
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is ended before its pid is overwritten; otherwise nothing would be
    // left to stop or reap it.
    stop();
    pid_ = other.pid_;
    reaped_ = other.reaped_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  int status = 0;
  // With WNOHANG waitpid gives 0 while the child lives and its pid once it has ended. That second
  // answer comes only once and frees the pid for reuse, so reaped_ keeps later signals from
  // reaching an unrelated process.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = status;
    return false;
  }
  return true;
}

std::optional<int> ChildProcess::wait_for_end(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  // The value is the raw wait status, not the exit code: on Linux a child that exits with 1 gives
  // 256, to be read with WEXITSTATUS. After stop() has ended the child the pid is gone and the
  // answer is nullopt.
  if (pid_ <= 0 || !reaped_) return std::nullopt;
  return status_;
}

void ChildProcess::signal(int number) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, number);
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  // This last running() also reaps a child that ended during the final sleep, so SIGKILL goes only
  // to one that outlived the grace period.
  if (running()) kill_now();
  pid_ = -1;
}

void ChildProcess::kill_now() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Blocking is acceptable here because SIGKILL cannot be caught or ignored; the wait removes the
  // zombie.
  waitpid(pid_, &status, 0);
  reaped_ = true;
}

// ---------------- tools ----------------

ToolResult run_tool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::chrono::milliseconds timeout) {
  ToolResult result;
  int fds[2];
  // Close-on-exec keeps both pipe ends out of the tool, except for the copies made as its
  // descriptors 1 and 2. Its output and error text therefore arrive mixed in result.out.
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  std::vector<std::string> resolved = argv;
  resolved[0] = find_program(argv[0]);
  const pid_t pid = spawn(resolved, env, fds[1], {});
  // The parent's write end has to go, or read() would never report the end of the output after the
  // tool exits.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    // The time left is worked out anew each round, so a tool that keeps printing cannot stretch
    // the total timeout.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // Closed output does not mean the tool has exited, so it gets the rest of the timeout. Once the
  // loop has reaped it, the next waitpid returns -1 rather than 0 and the saved status is used. A
  // tool still running is killed, and the result keeps its output but gets no exit status.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    while (std::chrono::steady_clock::now() < deadline && waitpid(pid, &status, WNOHANG) == 0)
      std::this_thread::sleep_for(10ms);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return result;
    }
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Inherited entries whose name is in `changes` are dropped and the new ones appended below. An
    // empty value leaves the variable set but empty; it does not remove it.
    for (const auto& [key, value] : changes) replaced = replaced || key == name;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [key, value] : changes) env.push_back(key + "=" + value);
  return env;
}

Screenshot::Pixel Screenshot::at(int x, int y) const {
  if (!contains(x, y)) return {};
  // Rows follow each other without padding, three bytes a pixel: in a 1920 wide shot, (10, 2)
  // starts at (2 * 1920 + 10) * 3 = 11550.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::filesystem::path artifacts_folder() {
  std::filesystem::path folder;
  // A variable that is set but empty counts as unset.
  if (const char* v = std::getenv("KESTRUNE_ARTIFACTS"); v && *v) folder = v;
  else folder = std::filesystem::temp_directory_path() / "kestrune-artifacts";
  folder /= "e2e";
  // One folder per test: tests run side by side and name their shots alike.
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info())
    folder /= std::string(test->test_suite_name()) + "." + test->name();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

// ---------------- PrivateDisplay ----------------

void PrivateDisplay::end_server() {
  server_.stop();
  window_manager_.stop();
}

PrivateDisplay::PrivateDisplay() {
  // Xvfb picks a free display itself and writes its number to the pipe.
  int fds[2];
  if (pipe(fds) != 0) return;
  // Only the read end is closed on exec. Xvfb must inherit the write end, whose number it gets
  // after -displayfd.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::vector<std::string> argv{find_program("Xvfb"),
                                      "-displayfd",
                                      std::to_string(fds[1]),
                                      "-screen",
                                      "0",
                                      "1920x1080x24",
                                      "-nolisten",
                                      "tcp",
                                      "-noreset"};
  const pid_t pid = spawn(argv, environment_with({}), -1, {});
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  char c;
  // The 10 seconds apply to each byte, not to the whole number. Xvfb ends it with a newline, so
  // "99\n" becomes display ":99".
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // Adopted before the check for a number, so a server that never reported one is still stopped by
  // the destructor.
  server_ = ChildProcess::adopt(pid);
  if (number.empty()) return;
  display_ = ":" + number;
  window_manager_ = ChildProcess({"openbox"}, env());
  // openbox is up once it owns the window-manager selection; a short wait is enough.
  for (int i = 0; i < 50; ++i) {
    // Any exit code of xdotool will do, as there may be no active window yet; xdpyinfo has to
    // succeed.
    if (xdotool({"getactivewindow"}).status >= 0 && run_tool({"xdpyinfo"}, env()).status == 0) break;
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(300ms);
  // A Russian group beside the US one, as a Russian-speaking user has it:
  // xdotool then types Cyrillic through the second group. Without it, it
  // rebinds a spare key for each letter and unbinds it right after, and a
  // client that reads the key after the unbinding sees no letter at all.
  run_tool({"setxkbmap", "-layout", "us,ru"}, env());
}

PrivateDisplay::~PrivateDisplay() {
  // The window manager goes first, while its display still exists; end_server() takes the server
  // away first.
  window_manager_.stop();
  server_.stop();
}

std::vector<std::string> PrivateDisplay::env(std::vector<std::pair<std::string, std::string>> changes) const {
  changes.emplace_back("DISPLAY", display_);
  return environment_with(changes);
}

ToolResult PrivateDisplay::xdotool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_tool(argv, env());
}

std::optional<std::string> PrivateDisplay::find_window(const std::string& title,
                                                       std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The title becomes an anchored regular expression: "Kestrune" does not match "Kestrune 2",
    // and special characters in it keep their regex meaning. With several matches the first id is
    // returned.
    ToolResult found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
    if (found.status == 0 && !found.out.empty()) return found.out.substr(0, found.out.find('\n'));
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

std::optional<WindowGeometry> PrivateDisplay::geometry(const std::string& window) const {
  // xwininfo reports the content's corner on the root window, below the
  // window manager's frame.
  // Right after the window manager maps or moves a window the query can fail
  // once; ask again a few times.
  ToolResult info;
  for (int attempt = 0; attempt < 5; ++attempt) {
    info = run_tool({"xwininfo", "-id", window}, env());
    if (info.status == 0) break;
    std::this_thread::sleep_for(100ms);
  }
  if (info.status != 0) return std::nullopt;
  WindowGeometry g;
  std::stringstream lines(info.out);
  std::string line;
  // Reads the number after the first colon, with atoi skipping the blanks: "  Width: 1280" gives
  // 1280.
  const auto value_of = [](const std::string& text) { return std::atoi(text.c_str() + text.find(':') + 1); };
  while (std::getline(lines, line)) {
    if (line.find("Absolute upper-left X:") != std::string::npos) g.x = value_of(line);
    if (line.find("Absolute upper-left Y:") != std::string::npos) g.y = value_of(line);
    if (line.find("  Width:") != std::string::npos) g.width = value_of(line);
    if (line.find("  Height:") != std::string::npos) g.height = value_of(line);
  }
  return g;
}

void PrivateDisplay::activate(const std::string& window) const {
  xdotool({"windowactivate", "--sync", window});
  xdotool({"windowfocus", "--sync", window});
}

void PrivateDisplay::click(int x, int y) const {
  // Pointed and held like a person's click. The pointer is warped there, as
  // remote desktops and scripts do, with no relative motion after it.
  xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(50ms);
  xdotool({"mousedown", "1"});
  std::this_thread::sleep_for(80ms);
  xdotool({"mouseup", "1"});
}

// The 40 ms pause per key counts against run_tool's timeout, so a long text can be cut off.
void PrivateDisplay::type(const std::string& text) const { xdotool({"type", "--delay", "40", text}); }

void PrivateDisplay::key(const std::string& name) const { xdotool({"key", "--delay", "40", name}); }

Screenshot PrivateDisplay::screenshot(const std::string& name) const {
  Screenshot shot;
  const std::filesystem::path file = artifacts_folder() / (name + ".png");
  run_tool({"import", "-window", "root", "png:" + file.string()}, env());
  int w = 0, h = 0, channels = 0;
  // Asking for 3 channels makes stb drop any alpha, which the index arithmetic in Screenshot::at
  // needs.
  stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &channels, 3);
  if (pixels == nullptr) return shot;
  shot.width = w;
  shot.height = h;
  shot.rgb.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 3);
  stbi_image_free(pixels);
  return shot;
}

std::optional<Screenshot> PrivateDisplay::wait_for(const std::string& name,
                                                   const std::function<bool(const Screenshot&)>& condition,
                                                   std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Screenshot shot = screenshot(name);
    // Tested before the deadline, so even a zero timeout takes one picture. Every round reuses the
    // name, leaving the last attempt in the artifacts, and a failed capture counts as not yet.
    if (shot.width > 0 && condition(shot)) return shot;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(200ms);
  }
}
