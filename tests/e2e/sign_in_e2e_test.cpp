// The real client on a private X display, driven with real key and mouse
// input (XTest through xdotool), against the loopback service on a port and
// CA of the test's own. Every state is kept as a screenshot among the
// test artifacts.
#include <csignal>
#include <cstdio>

#include "client_on_desktop.h"

namespace {
using namespace e2e;

TEST_F(ClientOnDesktop, TypedSignInSendsTheTrimmedLoginAndShowsTheDemoSpaces) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_client());

  const auto sign_in = display.wait_for(
      "01-sign-in", [&](const Screenshot& s) { return shows_sign_in(s); }, 15s);
  ASSERT_TRUE(sign_in) << "the sign-in card did not show";
  {
    // The title in Manrope ExtraBold: the glyphs of the client's own atlas fit
    // the screenshot, and the same text in the regular cut fits clearly worse.
    const int card_x = sx(WINDOW_W / 2 - 211), card_y = sy(WINDOW_H / 2 - 230);
    const TextMask bold = render_text_mask(FontFamily::bold, 26, "Войти в Kestrune");
    const TextMatch title =
        find_text_in(*sign_in, bold, card_x, card_y, card_x + 422 - bold.width, card_y + 160, BRIGHT, CARD);
    EXPECT_LT(title.error, 8.0);
    EXPECT_GT(title.ink_hits, 0.9);
    EXPECT_GT(title.hole_hits, 0.95);
    const TextMask regular = render_text_mask(FontFamily::regular, 26, "Войти в Kestrune");
    const TextMatch other =
        find_text_in(*sign_in, regular, card_x, card_y, card_x + 422 - regular.width, card_y + 160, BRIGHT, CARD);
    EXPECT_GT(other.error, title.error * 1.5) << "the title does not tell the two cuts apart";
    std::printf("title: error %.2f, ink %.3f, holes %.3f; regular cut error %.2f\n", title.error, title.ink_hits,
                title.hole_hits, other.error);
  }

  ASSERT_NO_FATAL_FAILURE(fill_form("  alice  ", PASSWORD));
  display.screenshot("02-form-filled");
  display.key("Return");

  ASSERT_TRUE(service->wait_for_requests("login", 1, 10s)) << "the service saw no login";
  const json login = service->requests("login").front();
  EXPECT_EQ(login.value("login", ""), "alice");
  EXPECT_EQ(login.value("password", ""), PASSWORD);
  EXPECT_EQ(login.value("otp", "?"), "");
  EXPECT_EQ(login.value("name", "?"), "");
  EXPECT_EQ(login.value("mode", -1), 1);

  const auto main = display.wait_for(
      "03-main-layout", [&](const Screenshot& s) { return shows_main_layout(s); }, 20s);
  ASSERT_TRUE(main) << "the main layout did not show after signing in"
                    << describe_corners(display.screenshot("03-main-layout"));
  {
    // The demo community's spaces: entries drawn on the rail below its top.
    const Rgb rail = theme_rgb(ThemeRole::background);
    int drawn = 0;
    for (int y = 70; y < 400; ++y)
      for (int x = 12; x < 64; ++x) drawn += !near(main->at(sx(x), sy(y)), rail, 20);
    EXPECT_GT(drawn, 600) << "no space entries on the rail";
  }
  {
    // The search icon from the icon font, centred at (261, 30).
    const TextMask icon = render_text_mask(FontFamily::icons, 19, utf8_of(icon_codepoint("search")));
    const TextMatch found = find_text_in(*main, icon, sx(261 - 30), sy(30 - 30), sx(261 + 30) - icon.width,
                                         sy(30 + 30) - icon.height, MUTED, theme_rgb(ThemeRole::panel));
    EXPECT_LT(found.error, 10.0);
    EXPECT_GT(found.ink_hits, 0.85);
    std::printf("search icon: error %.2f, ink %.3f\n", found.error, found.ink_hits);
  }
  {
    // The own name in the user panel ends with a monochrome emoji above U+FFFF.
    const TextMask name = render_text_mask(FontFamily::bold, 14, SHOWN_NAME);
    const TextMatch found = find_text_in(*main, name, sx(130), sy(WINDOW_H - 68), sx(140),
                                         sy(WINDOW_H - 30) - name.height, BRIGHT, theme_rgb(ThemeRole::panel));
    EXPECT_LT(found.error, 10.0);
    EXPECT_GT(found.ink_hits, 0.85);
    EXPECT_TRUE(match_is_monochrome(*main, name, found));
    std::printf("name with emoji: error %.2f, ink %.3f\n", found.error, found.ink_hits);
  }
}

TEST_F(ClientOnDesktop, ShortPasswordSendsNothingAndARefusalKeepsTheForm) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_TRUE(display.wait_for(
      "04-sign-in", [&](const Screenshot& s) { return shows_sign_in(s); }, 15s));

  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, "short77"));
  display.key("Return");
  const auto short_notice = display.wait_for(
      "05-short-password",
      [&](const Screenshot& s) { return find_notice(s, "Пароль должен содержать не менее 8 символов").error < 10; },
      5s);
  EXPECT_TRUE(short_notice) << "no notice about the password length";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(service->requests("login").empty());

  // The client does not judge the login itself: an empty one goes to the
  // service, whose refusal comes back as the notice.
  ASSERT_NO_FATAL_FAILURE(fill_form("", "long-enough-password"));
  display.key("Return");
  ASSERT_TRUE(service->wait_for_requests("login", 1, 10s));
  EXPECT_EQ(service->requests("login").back().value("login", "?"), "");

  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, "wrong-password"));
  display.key("Return");
  ASSERT_TRUE(service->wait_for_requests("login", 2, 10s));
  EXPECT_EQ(service->requests("login").back().value("login", "?"), LOGIN);
  const auto refused = display.wait_for(
      "06-refused", [&](const Screenshot& s) { return find_notice(s, "Неверный логин или пароль").error < 10; }, 10s);
  ASSERT_TRUE(refused) << "the service's refusal was not shown";
  EXPECT_TRUE(shows_sign_in(*refused));
  {
    // The typed login is still in its field.
    const auto rows = field_rows(*refused);
    ASSERT_GE(rows.size(), 2u);
    const TextMask typed = render_text_mask(FontFamily::regular, 15, LOGIN);
    const TextMatch found =
        find_text_in(*refused, typed, sx(WINDOW_W / 2 - 175), sy(rows[0].first), sx(WINDOW_W / 2 - 140),
                     sy(rows[0].second) - typed.height, BRIGHT, theme_rgb(ThemeRole::background));
    EXPECT_LT(found.error, 12.0);
  }
}

TEST_F(ClientOnDesktop, KilledServiceShowsTheBannerAndItsRestartResumesTheSession) {
  ASSERT_NO_FATAL_FAILURE(start_service_program());
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_TRUE(display.wait_for(
      "07-sign-in", [&](const Screenshot& s) { return shows_sign_in(s); }, 15s));
  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, "alice-pass-1"));
  display.key("Return");
  ASSERT_TRUE(display.wait_for(
      "08-signed-in", [&](const Screenshot& s) { return shows_main_layout(s); }, 20s));

  service_program.kill_now();
  const auto banner = display.wait_for(
      "09-reconnecting", [&](const Screenshot& s) { return shows_banner(s); }, 10s);
  ASSERT_TRUE(banner) << "no reconnecting banner after the service was killed";
  EXPECT_TRUE(shows_main_layout(*banner));

  // The same service comes back on the same port and state folder.
  start_service();
  bool saw_sign_in = false;
  const auto back = display.wait_for(
      "10-back-online",
      [&](const Screenshot& s) {
        saw_sign_in = saw_sign_in || shows_sign_in(s);
        return !shows_banner(s) && shows_main_layout(s);
      },
      40s);
  ASSERT_TRUE(back) << "the client did not come back";
  EXPECT_FALSE(saw_sign_in);
  EXPECT_FALSE(service->requests("resume").empty());
  EXPECT_TRUE(service->requests("login").empty());
}
}  // namespace

namespace {
// What the run script does: a demo sign-in through the client's network code,
// then the client opens on the main layout without asking for a password.
TEST_F(ClientOnDesktop, DemoSignInOpensTheClientSignedIn) {
  start_service();
  const ToolResult signed_in = run_tool({KESTRUNE_DEMO_SIGN_IN, LOGIN, PASSWORD}, client_env(home), 30s);
  ASSERT_EQ(signed_in.status, 0) << signed_in.out;
  EXPECT_TRUE(std::filesystem::exists(home / "Kestrune2" / "session.bin"));
  service->clear_received();

  ASSERT_NO_FATAL_FAILURE(start_client());
  bool saw_sign_in = false;
  const auto main = display.wait_for(
      "11-demo-signed-in",
      [&](const Screenshot& s) {
        saw_sign_in = saw_sign_in || shows_sign_in(s);
        return shows_main_layout(s);
      },
      20s);
  ASSERT_TRUE(main) << "the client did not open signed in";
  EXPECT_FALSE(saw_sign_in);
  EXPECT_FALSE(service->requests("resume").empty());
  EXPECT_TRUE(service->requests("login").empty());
}

TEST_F(ClientOnDesktop, DemoSignInWithAWrongPasswordReportsTheRefusal) {
  start_service();
  const ToolResult refused = run_tool({KESTRUNE_DEMO_SIGN_IN, LOGIN, "not-her-password"}, client_env(home), 30s);
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(std::filesystem::exists(home / "Kestrune2" / "session.bin"));
}
}  // namespace
