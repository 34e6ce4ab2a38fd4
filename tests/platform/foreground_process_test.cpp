/*
 * Checks how a process id or an X window is turned into the lower-case file name of the program
 * behind it. The path rule is tested on plain strings first. CopiedProgram then supplies live
 * processes with chosen file names and command lines, and WindowOwner supplies windows whose
 * properties name such a process. The window tests write properties over their own display
 * connection and sync it before the reader looks, since unsent requests would leave it with the
 * old state.
 */
#include "platform/foreground_process.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace {
using namespace std::chrono_literals;

TEST(ExecutableFileName, LastComponentLowerCasedWithoutTheDeletedMark) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  // Both slash and backslash part the components, and lower-casing covers Cyrillic too. A path
  // that ends in a separator, an empty one and one with a byte that is not UTF-8 give no name.
  const Case cases[] = {
      {"/opt/Games/Game.EXE", "game.exe"},
      {"/usr/bin/steam (deleted)", "steam"},
      {"C:\\Games\\ИГРА.exe", "игра.exe"},
      {"/opt/games/", std::nullopt},
      {"", std::nullopt},
      {"/opt/bad\xff.exe", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(executable_file_name(c.path), c.name) << c.path;
  EXPECT_TRUE(is_program_loader("wine64-preloader"));
  EXPECT_FALSE(is_program_loader("winecfg"));
}

// A copy of /bin/sleep under another name, running until the test ends.
class CopiedProgram {
 public:
  // extra_argv replaces the whole command line, the program's own name included, while the file
  // that runs stays path_. {"C:\\Games\\Tanks.exe"} runs the copy with "C:\Games\Tanks.exe 30" as
  // its arguments; the final 30 is the seconds to sleep.
  CopiedProgram(const std::string& file_name, std::vector<std::string> extra_argv = {}) {
    std::random_device rd;
    folder_ = std::filesystem::temp_directory_path() / ("kestrune-program-" + std::to_string(rd()));
    std::filesystem::create_directories(folder_);
    path_ = folder_ / file_name;
    std::filesystem::copy_file("/bin/sleep", path_);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
    std::vector<std::string> args = extra_argv.empty() ? std::vector<std::string>{path_.string()} : extra_argv;
    args.push_back("30");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A copy just written may be busy for a moment while another thread of
    // the process starts a program.
    for (int i = 0; i < 100; ++i) {
      const int failed = posix_spawn(&pid_, path_.c_str(), nullptr, nullptr, argv.data(), environ);
      // posix_spawn returns the error number itself instead of setting errno. Anything but a busy
      // file ends the loop, be it success or another failure.
      if (failed != ETXTBSY) {
        // A failed start leaves pid_ unspecified, and the destructor would signal whatever number
        // it held.
        if (failed != 0) pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    // The parent may go on before the new program's command line is in
    // place, and a loaded machine can take a while to get it through its exec.
    for (int i = 0; i < 2000 && pid_ > 0; ++i) {
      std::error_code ignored;
      std::ifstream cmdline("/proc/" + std::to_string(pid_) + "/cmdline");
      const bool has_args = cmdline.peek() != std::ifstream::traits_type::eof();
      // Until the exec the link still points at the test's own binary, so it has to name the copy
      // before a test may read it. 2000 tries of 5 ms give it about ten seconds.
      if (has_args && std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ignored) == path_) break;
      std::this_thread::sleep_for(5ms);
    }
  }
  ~CopiedProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // Reaps the killed child, which would otherwise stay as a zombie.
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path folder_, path_;
  pid_t pid_ = -1;
};

TEST(ProcessImageName, ReadsTheRunningExecutableAndTheProgramALoaderRuns) {
  CopiedProgram game("Game.EXE");
  ASSERT_GT(game.pid(), 0);
  EXPECT_EQ(process_image_name(game.pid()), "game.exe");
  // A loader: the name comes from the program its command line names.
  CopiedProgram wine("wine64-preloader", {"C:\\Games\\Tanks.exe"});
  ASSERT_GT(wine.pid(), 0);
  // The executable is wine64-preloader, a known loader, so the name is taken from the command
  // line's first argument instead.
  EXPECT_EQ(process_image_name(wine.pid()), "tanks.exe");
  // A replaced executable still gives its name.
  std::filesystem::remove(game.path());
  // Linux now reports the link with " (deleted)" at its end, which must not become part of the
  // name.
  EXPECT_EQ(process_image_name(game.pid()), "game.exe");
  EXPECT_EQ(process_image_name(0), std::nullopt);
  EXPECT_EQ(process_image_name(-5), std::nullopt);
}

class WindowOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY") || !(display = XOpenDisplay(nullptr))) GTEST_SKIP() << "no X display";
    // The window is not mapped, as properties can be set and read without showing it.
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  // For 32-bit property data Xlib expects an array of long, even where long has 64 bits; that is
  // why the parameter is unsigned long.
  void set_pid(unsigned long pid) {
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
  }
  void set_machine(const std::string& host) {
    XChangeProperty(display, window, XInternAtom(display, "WM_CLIENT_MACHINE", False), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host.data()), static_cast<int>(host.size()));
  }
  Display* display = nullptr;
  Window window = 0;
};

TEST_F(WindowOwner, TheWindowsProcessOnThisHostOnly) {
  CopiedProgram game("Game.EXE");
  ForegroundProcessReader reader;
  EXPECT_EQ(reader.window_image(window), std::nullopt);  // no process id yet
  set_pid(static_cast<unsigned long>(game.pid()));
  char host[256] = {};
  // One byte less than the buffer keeps its last zero, since a host name that is cut short may
  // come without a terminator.
  gethostname(host, sizeof host - 1);
  set_machine(host);
  XSync(display, False);
  EXPECT_EQ(reader.window_image(window), "game.exe");
  // The process id still names a local process, but on another host the same number would mean a
  // different one.
  set_machine("elsewhere.example");
  XSync(display, False);
  EXPECT_EQ(reader.window_image(window), std::nullopt);
}

TEST_F(WindowOwner, AWindowThatVanishedGivesNothingAndTheReaderGoesOn) {
  set_pid(static_cast<unsigned long>(getpid()));
  XSync(display, False);
  ForegroundProcessReader reader;
  // This window has a process id and no WM_CLIENT_MACHINE, and still gives a name.
  EXPECT_TRUE(reader.window_image(window));
  XDestroyWindow(display, window);
  XSync(display, False);
  EXPECT_EQ(reader.window_image(window), std::nullopt);
  // An id for which no window was made has to end like the destroyed one, in no name.
  EXPECT_EQ(reader.window_image(0x7ffffff), std::nullopt);
  Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  // set_pid() writes to the member, so the new window must take its place first.
  window = other;
  set_pid(static_cast<unsigned long>(getpid()));
  XSync(display, False);
  EXPECT_TRUE(reader.window_image(other));
}
}  // namespace
