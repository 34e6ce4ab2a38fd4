// Programs the client starts receive none of its descriptors: not its
// connections, not its files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "platform/child_process.h"
#include "platform/file_dialog.h"
#include "platform/open_url.h"

namespace fs = std::filesystem;

namespace {
// Each test gets its own folder, a shell script standing in for the started program, and three
// descriptors opened without close-on-exec. A plain fork and exec would hand all three to the
// script, so their absence from its list must come from the code that starts it.
class ChildProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("kestrune-child-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    seen_ = dir_ / "descriptors";
    // The script writes its list under a temporary name and renames it at the end. As seen() waits
    // for the final name to exist, it can't read a half-written list.
    program_ = dir_ / "helper";
    // Lists what each of its descriptors points at, then answers like a
    // file dialog that chose a file.
    std::ofstream(program_) << "#!/bin/sh\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > '" << seen_.string()
                            << ".tmp'\nmv '" << seen_.string() << ".tmp' '" << seen_.string()
                            << "'\necho /tmp/chosen\n";
    // A file made by ofstream has no execute bit, and without one the script could not be started.
    fs::permissions(program_, fs::perms::owner_all);
    // Opened the way a library might: without close-on-exec.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets_), 0);
    file_fd_ = ::open((dir_ / "private.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file_fd_, 0);
  }
  void TearDown() override {
    ::close(sockets_[0]);
    ::close(sockets_[1]);
    ::close(file_fd_);
    fs::remove_all(dir_);
  }
  // Linux shows a socket in /proc as "socket:[inode]", so the inode from fstat gives the very text
  // the script would have listed.
  std::string socket_name() const {
    struct stat st {};
    ::fstat(sockets_[0], &st);
    return "socket:[" + std::to_string(st.st_ino) + "]";
  }
  // The opener is not waited for: poll for what the helper wrote.
  std::string seen() const {
    // 500 tries of 10 ms wait about five seconds. If the file never comes, the stream fails to
    // open and the result is an empty string.
    for (int i = 0; i < 500 && !fs::exists(seen_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(seen_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_, seen_, program_;
  int sockets_[2] = {-1, -1};
  int file_fd_ = -1;
};
}  // namespace

TEST_F(ChildProcess, HelpersInheritNoSocketOrFileOfTheClient) {
  struct Case {
    const char* helper;
    std::function<bool()> start;
  } cases[] = {
      {"link opener", [&] { return open_url_with(program_.c_str(), "https://a.example"); }},
      {"file dialog", [&] { return make_zenity_file_dialog(program_.string())->open_file("Файл", std::nullopt).has_value(); }},
  };
  for (const auto& c : cases) {
    // Without this the second case would find the first one's list at once and check the wrong
    // program.
    fs::remove(seen_);
    ASSERT_TRUE(c.start()) << c.helper;
    const std::string descriptors = seen();
    // An empty list would satisfy both searches below without proving anything.
    ASSERT_FALSE(descriptors.empty()) << c.helper;
    EXPECT_EQ(descriptors.find(socket_name()), std::string::npos) << c.helper << ":\n" << descriptors;
    EXPECT_EQ(descriptors.find("private.txt"), std::string::npos) << c.helper << ":\n" << descriptors;
  }
}

TEST_F(ChildProcess, CloseOnExecIsSetAndKept) {
  // Shows that the flag is clear at first, so the change below is the doing of set_close_on_exec.
  EXPECT_EQ(::fcntl(sockets_[0], F_GETFD) & FD_CLOEXEC, 0);
  set_close_on_exec(sockets_[0]);
  EXPECT_NE(::fcntl(sockets_[0], F_GETFD) & FD_CLOEXEC, 0);
  // A second call must leave the flag set, not toggle it.
  set_close_on_exec(sockets_[0]);
  EXPECT_NE(::fcntl(sockets_[0], F_GETFD) & FD_CLOEXEC, 0);
}
