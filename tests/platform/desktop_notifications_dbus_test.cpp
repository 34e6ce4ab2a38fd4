/*
 * Sends desktop notifications over a private D-Bus bus and checks what a mock daemon logged. The
 * fixture starts the bus and waits for its socket; start_daemon then puts the mock on it and
 * connects the client under test. Tests call show() and read the daemon's log back through
 * notify_calls(), which leaves out the probes used while waiting. The child processes and the log
 * live as long as one test, and TearDown ends them from the client down to the bus.
 */
#include "platform/desktop_notifications.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace {
using namespace std::chrono_literals;

// Starts args[0], which must be a full path because posix_spawn does not search PATH. Gives the
// process id, or -1 when the start fails.
pid_t spawn(std::vector<std::string> args, const std::vector<std::string>& extra_env = {}) {
  // The given variables replace those of the test's environment.
  std::vector<std::string> env = extra_env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // Compares just the names before '='. An extra "DBUS_SESSION_BUS_ADDRESS=unix:..." thus drops
    // the inherited entry of that name, and the child sees one value instead of two.
    for (const auto& x : extra_env) replaced = replaced || entry.substr(0, entry.find('=')) == x.substr(0, x.find('='));
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

void stop(pid_t pid) {
  // The check matters for -1, the value of a process that was not started: kill(-1, ...) would
  // signal every process the user may signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Waiting reaps the child and makes sure that it is gone before the folder is removed.
  waitpid(pid, nullptr, 0);
}

// A bus of the test's own, optionally with python3-dbusmock's notification
// daemon on it, which logs every call it receives.
class PrivateNotificationBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    std::random_device rd;
    folder = std::filesystem::temp_directory_path() / ("kestrune-bus-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    address = "unix:path=" + (folder / "bus").string();
    bus = spawn({"/usr/bin/dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--nopidfile",
                 "--address=" + address});
    // The socket file appears once the bus listens. 400 tries of 5 ms allow about two seconds.
    for (int i = 0; i < 400 && !std::filesystem::exists(folder / "bus"); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(std::filesystem::exists(folder / "bus")) << "the bus did not start";
  }
  void TearDown() override {
    // The client lets go of its connection first, then the daemon leaves, and the bus they both
    // use ends last.
    server.reset();
    stop(daemon);
    stop(bus);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  // Starts the mock daemon and waits until it answers.
  void start_daemon(const std::string& capabilities = {}) {
    std::vector<std::string> args{"/usr/bin/python3",
                                  "-m",
                                  "dbusmock",
                                  "--template",
                                  "notification_daemon",
                                  "-l",
                                  (folder / "calls.log").string()};
    // With no capabilities given, the template keeps its own. "body" adds the parameter
    // {"capabilities": "body"}.
    if (!capabilities.empty()) {
      args.push_back("-p");
      args.push_back(R"({"capabilities": ")" + capabilities + R"("})");
    }
    daemon = spawn(args, {"DBUS_SESSION_BUS_ADDRESS=" + address});
    ASSERT_GT(daemon, 0);
    // Each try goes to a new connection, whose first call reads the capabilities.
    for (int i = 0; i < 200; ++i) {
      // The title "probe" marks these calls so that notify_calls() can drop them from the log.
      if (auto probe = connect_notification_server(address); probe && probe->show({"probe", "", 0})) break;
      std::this_thread::sleep_for(50ms);
    }
    // A fresh connection for the test itself, made once the daemon has answered or the tries have
    // run out.
    server = connect_notification_server(address);
    ASSERT_TRUE(server);
  }
  // The logged Notify calls after the probe, without their time stamps.
  std::vector<std::string> notify_calls() const {
    std::ifstream in(folder / "calls.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      // Cuts the line at the space before "Notify", so a result begins with that word and no time
      // stamp remains to compare.
      const auto at = line.find(" Notify ");
      if (at != std::string::npos && line.find("\"probe\"") == std::string::npos) out.push_back(line.substr(at + 1));
    }
    return out;
  }
  std::filesystem::path folder;
  std::string address;
  pid_t bus = -1, daemon = -1;
  std::unique_ptr<NotificationServer> server;
};

TEST_F(PrivateNotificationBus, NotifyCarriesTheAppEntryReplacedIdAndEscapedMarkup) {
  // Assertions inside start_daemon() leave only that function; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(start_daemon());
  const auto first = server->show({"Вера & Ко", "a <b> & \"c\"", 0});
  ASSERT_TRUE(first);
  const auto second = server->show({"Вера", "ещё", *first});
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);  // the daemon keeps the id it replaces
  const auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 2u);
  // The title goes out as it is, while <, > and & in the body are escaped. The 0 after the
  // application name means that nothing is replaced.
  EXPECT_EQ(calls[0],
            "Notify \"Kestrune\" 0 \"kestrune\" \"Вера & Ко\" \"a &lt;b&gt; &amp; \"c\"\" [] "
            "{\"desktop-entry\": \"kestrune\", \"suppress-sound\": True} -1");
  // rfind with position 0 tests for a prefix: the second call must carry the first id where the
  // first call had 0.
  EXPECT_EQ(calls[1].rfind("Notify \"Kestrune\" " + std::to_string(*first) + " ", 0), 0u) << calls[1];
}

TEST_F(PrivateNotificationBus, PlainBodiesForAServerWithoutMarkup) {
  // This daemon announces "body" but no markup, so escaped text would show up literally as
  // "&lt;b&gt;".
  ASSERT_NO_FATAL_FAILURE(start_daemon("body"));
  ASSERT_TRUE(server->show({"t", "a <b> & c", 0}));
  const auto calls = notify_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("\"a <b> & c\""), std::string::npos) << calls[0];
}

TEST_F(PrivateNotificationBus, InvalidTextIsRefusedBeforeTheCall) {
  ASSERT_NO_FATAL_FAILURE(start_daemon());
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte.
  EXPECT_FALSE(server->show({"bad \xC3\x28", "body", 0}));
  EXPECT_FALSE(server->show({"t", "\xED\xA0\x80", 0}));  // a surrogate
  // The explicit length 3 keeps the zero byte; without it the string would end after "a".
  EXPECT_FALSE(server->show({"t", std::string("a\0b", 3), 0}));
  EXPECT_TRUE(server->show({"t", "fine", 0}));
  // Just the valid text was logged, so the three refused ones did not reach the daemon.
  EXPECT_EQ(notify_calls().size(), 1u);
}

TEST_F(PrivateNotificationBus, NoDaemonFailsQuicklyAndNoBusGivesNoServer) {
  auto lonely = connect_notification_server(address);
  ASSERT_TRUE(lonely);
  // Connecting needs the bus alone, so the client exists here; the call fails because nobody on
  // the bus takes it.
  EXPECT_FALSE(lonely->show({"t", "b", 0}));
  EXPECT_FALSE(connect_notification_server("unix:path=" + (folder / "none").string()));
}
}  // namespace
