// The desktop session ends under a running, signed-in client: its X server
// goes away, once alone and once just as a SIGTERM arrives. The client ends
// by itself with exit status 0 (no crash after "XIO: fatal IO error"), and
// its settings are on the disk, whole.
#include <signal.h>
#include <sys/wait.h>

#include "client_on_desktop.h"

namespace e2e {
namespace {

class DisplayLoss : public ClientOnDesktop {};

}  // namespace

TEST_F(DisplayLoss, TheClientEndsCleanlyWithItsSettingsSavedWhenItsXServerGoesAway) {
  start_service();
  struct Case {
    const char* what;
    bool with_sigterm;
  };
  const Case cases[] = {{"the X server ends", false}, {"the X server ends as a SIGTERM arrives", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateDisplay desktop;
    ASSERT_TRUE(desktop.ready());
    drive_on(desktop);
    const std::filesystem::path dir = make_home(c.with_sigterm ? "loss-term" : "loss");
    ChildProcess process;
    std::string id;
    ASSERT_NO_FATAL_FAILURE(start_and_sign_in(process, dir, client_env(dir), "", LOGIN, PASSWORD,
                                              std::string("client-") + (c.with_sigterm ? "term" : "alone") + ".log",
                                              id));
    ASSERT_TRUE(wait_for_event("screen", "main", 20s, dir)) << "the client did not sign in";
    std::this_thread::sleep_for(1500ms);
    desktop.screenshot(std::string("display-loss-before-") + (c.with_sigterm ? "term" : "alone"));

    if (c.with_sigterm) process.signal(SIGTERM);
    desktop.end_server();
    const std::optional<int> status = process.wait_for_end(20s);
    ASSERT_TRUE(status) << "the client still runs without its X server";
    EXPECT_TRUE(WIFEXITED(*status)) << "the client ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
    if (WIFEXITED(*status)) EXPECT_EQ(WEXITSTATUS(*status), 0);

    std::ifstream in(dir / "Kestrune2" / "settings.json");
    std::stringstream text;
    text << in.rdbuf();
    const json settings = json::parse(text.str(), nullptr, false);
    ASSERT_TRUE(settings.is_object()) << "settings.json is not whole: " << text.str();
    EXPECT_EQ(settings.value("space", 0), 1) << text.str();
    EXPECT_EQ(settings.value("room", 0), 10) << text.str();
    drive_on(display);
    keep_event_log(dir, std::string("events-") + (c.with_sigterm ? "term" : "alone") + ".log");
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

}  // namespace e2e
