// Typing into the real client faster than it can draw: the client is held
// (SIGSTOP) while real XTest keys, a Tab and clicks queue up, with other work
// on the machine, and then takes the whole burst at once, as it does after a
// stall on a busy machine. Every character must land in the field that held
// the keyboard when it was typed; the service sees what the fields held.
#include <csignal>

#include "client_on_desktop.h"

namespace {
using namespace e2e;

// Holds the client while a burst queues up; lets it go however the scope ends.
class HeldClient {
 public:
  explicit HeldClient(ChildProcess& client) : client_(client) { client_.signal(SIGSTOP); }
  ~HeldClient() { client_.signal(SIGCONT); }
  HeldClient(const HeldClient&) = delete;
  HeldClient& operator=(const HeldClient&) = delete;

 private:
  ChildProcess& client_;
};

TEST_F(ClientOnDesktop, ABurstOfTypingWithATabOnABusyMachineLandsEveryCharacterInItsField) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_TRUE(wait_for_event("screen", "sign-in", 20s)) << "the sign-in screen did not show";
  // The form gives the login the keyboard as it shows.
  ASSERT_TRUE(wait_for_event("focus", "Логин", 10s)) << "the login did not take the keyboard";
  const auto form = display.wait_for(
      "input-01-form", [&](const Screenshot& s) { return field_rows(s).size() >= 2; }, 10s);
  ASSERT_TRUE(form) << "the sign-in form did not show two fields";
  const auto rows = field_rows(*form);

  // Other work on the machine while the bursts are typed.
  ChildProcess load({"stress-ng", "--cpu", "2", "--timeout", "120s", "--quiet"}, environment_with({}));

  // Keys, a Tab, a shifted Cyrillic and Latin password and Enter, all while the client is held.
  const std::string first_password = "Неверный-Pass-2";
  {
    HeldClient held(client);
    display.type("boris");
    display.key("Tab");
    display.type(first_password);
    display.key("Return");
  }
  ASSERT_TRUE(service->wait_for_requests("login", 1, 20s)) << "the service saw no login";
  EXPECT_EQ(service->requests("login").back().value("login", "?"), "boris");
  EXPECT_EQ(service->requests("login").back().value("password", "?"), first_password);
  display.screenshot("input-02-first-burst");

  // Clicks straight onto each field, the old text selected and replaced, and
  // Enter, again while the client is held: the clicks move the keyboard
  // before the characters that follow them.
  {
    HeldClient held(client);
    display.click(sx(WINDOW_W / 2), sy((rows[0].first + rows[0].second) / 2));
    display.key("ctrl+a");
    display.type(LOGIN);
    display.click(sx(WINDOW_W / 2), sy((rows[1].first + rows[1].second) / 2));
    display.key("ctrl+a");
    display.type(PASSWORD);
    display.key("Return");
  }
  ASSERT_TRUE(service->wait_for_requests("login", 2, 20s)) << "the service saw no second login";
  EXPECT_EQ(service->requests("login").back().value("login", "?"), LOGIN);
  EXPECT_EQ(service->requests("login").back().value("password", "?"), PASSWORD);
  EXPECT_TRUE(wait_for_event("screen", "main", 20s)) << "the client did not sign in";
  display.screenshot("input-03-signed-in");
}
}  // namespace
