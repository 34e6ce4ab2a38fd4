// Real processes of the client: the first one holds the lock and shows the
// window, later starts hand over to it through invitation.txt and exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "temp_app_data.h"

// POSIX leaves this declaration to the program. Passing it on gives the child the LOCALAPPDATA
// that TempAppData has set.
extern char** environ;

namespace {
using namespace std::chrono_literals;
const std::string kClient = std::string(KESTRUNE_BINARY_DIR) + "/kestrune";

// Returns -1 when the process could not be started. The argument list has to end with a null
// pointer, and the casts only satisfy the signature of posix_spawn.
pid_t spawn_client(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(kClient.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, kClient.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// True while some process holds the exclusive lock on the file.
bool lock_is_held(const std::filesystem::path& lock) {
  int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // Only EWOULDBLOCK means that another holder exists; other errors count as not held. If the lock
  // was free, this takes it for a moment and close() gives it back.
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// Checks every 10 ms and once more after the limit, so a condition that came true during the last
// sleep still counts.
template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

// Gives the exit code, -2 if a signal ended the process, or -1 if it outlived the limit and was
// killed here. The child is reaped in each of these cases.
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Ties the process to a scope. As a local of the test it is gone before the fixture removes the
// folder it works in.
struct RunningClient {
  explicit RunningClient(const std::vector<std::string>& args = {}) : pid(spawn_client(args)) {}
  ~RunningClient() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      // A negative result also covers death by the signal itself, so the client has to handle
      // SIGTERM and exit normally.
      if (wait_exit(pid, 5s) < 0) ADD_FAILURE() << "the client did not end on SIGTERM";
    }
  }
  pid_t pid;
};

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

class TwoInstances : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running, so no client is started without a display.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  }
  TempAppData data;
};

TEST_F(TwoInstances, SecondStartHandsTheJoinCodeToTheRunningClient) {
  RunningClient first;
  // The second start may come only once the lock is held, or it could become the first instance
  // itself.
  ASSERT_TRUE(wait_for([&] { return lock_is_held(data.folder() / "window.lock"); }, 20s));

  auto started = std::chrono::steady_clock::now();
  pid_t second = spawn_client({"kestrune://join/abcDEF123456"});
  EXPECT_EQ(wait_exit(second, 3s), 0);
  auto invitation = data.folder() / "invitation.txt";
  // Either still waiting for the next look of the running client, or already taken.
  std::string content = read_file(invitation);
  EXPECT_TRUE(content.empty() || content == "abcDEF123456") << content;
  EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(invitation); }, 3s));
  auto taken = std::chrono::steady_clock::now() - started;
  // The time is only recorded in the test report, not checked against a limit of its own.
  RecordProperty("handoff_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(taken).count()));
  EXPECT_TRUE(lock_is_held(data.folder() / "window.lock"));
}

TEST_F(TwoInstances, SecondStartWithoutArgumentsBringsTheWindowForward) {
  RunningClient first;
  ASSERT_TRUE(wait_for([&] { return lock_is_held(data.folder() / "window.lock"); }, 20s));
  // Stop the running client so the hand-off stays in place and can be read.
  kill(first.pid, SIGSTOP);
  // A stopped process keeps its lock, so this start still finds the client running and leaves the
  // word.
  pid_t second = spawn_client({});
  EXPECT_EQ(wait_exit(second, 3s), 0);
  EXPECT_EQ(read_file(data.folder() / "invitation.txt"), "focus");
  // Without this the client could neither take the file nor act on the SIGTERM sent at the end.
  kill(first.pid, SIGCONT);
  EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(data.folder() / "invitation.txt"); }, 3s));
}

TEST_F(TwoInstances, FirstStartWithALinkHandsTheCodeToItself) {
  std::filesystem::create_directories(data.folder());
  std::ofstream(data.folder() / "invitation.txt") << "stale";
  RunningClient first({"kestrune://join/abcdefghij0123456789XY//"});
  ASSERT_TRUE(wait_for([&] { return lock_is_held(data.folder() / "window.lock"); }, 20s));
  std::string content = read_file(data.folder() / "invitation.txt");
  // The file may already have been taken, but the stale word must not be found any more.
  EXPECT_TRUE(content.empty() || content == "abcdefghij0123456789XY") << content;
  EXPECT_TRUE(wait_for([&] { return !std::filesystem::exists(data.folder() / "invitation.txt"); }, 5s));
  for (const auto& entry : std::filesystem::directory_iterator(data.folder()))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}
