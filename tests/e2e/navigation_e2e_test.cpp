// The navigation screens of the real client on a private X display against
// the loopback service's demo community: the space rail, the side bar, the
// friends page and the member list, each kept as a screenshot among the test
// artifacts ("nav-*.png").
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "client_on_desktop.h"

namespace {
using namespace e2e;

// The first server's icon on the rail: below the home entry and the separator.
constexpr int HOME_Y = 11 + 25;
constexpr int FIRST_SPACE_Y = 11 + 50 + 6 + 6 + 6 + 25;

class NavigationOnDesktop : public ClientOnDesktop {
 protected:
  // Pixels near one colour in a rectangle of the window.
  int count(const Screenshot& shot, int x0, int y0, int x1, int y1, Rgb c, int tolerance = 8) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += near(shot.at(sx(x), sy(y)), c, tolerance);
    return n;
  }
  TextMatch find(const Screenshot& shot, FontFamily family, float size, const std::string& text, int x0, int y0, int x1,
                 int y1, Rgb colour, Rgb background) const {
    const TextMask mask = render_text_mask(family, size, text);
    return find_text_in(shot, mask, sx(x0), sy(y0), sx(x1) - mask.width, sy(y1) - mask.height, colour, background);
  }
  bool bar_beside(const Screenshot& shot, int y) const { return count(shot, 0, y - 17, 4, y + 17, BRIGHT) > 40; }
  // Clicks once and waits until `done` shows.
  std::optional<Screenshot> click_until(const std::string& name, int x, int y,
                                        const std::function<bool(const Screenshot&)>& done) {
    display.click(sx(x), sy(y));
    return display.wait_for(name, done, 10s);
  }
};

TEST_F(NavigationOnDesktop, TheDemoCommunityShowsOnTheRailSideBarFriendsPageAndMemberList) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_client());
  // The friends home: the rail with the home entry selected, the home side
  // bar and the friends page.
  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, PASSWORD));
  display.key("Return");
  ASSERT_TRUE(service->wait_for_requests("login", 1, 10s)) << "the service saw no login";
  ASSERT_TRUE(wait_for_event("screen", "main", 20s)) << "the client did not sign in";
  const std::optional<Screenshot> home = display.wait_for(
      "nav-01-friends-home", [&](const Screenshot& s) { return shows_main_layout(s) && bar_beside(s, HOME_Y); }, 15s);
  ASSERT_TRUE(home) << "the friends home did not show" << describe_corners(display.screenshot("nav-01-friends-home"));
  std::this_thread::sleep_for(1500ms);
  const Screenshot friends = display.screenshot("nav-01-friends-home");
  EXPECT_GT(count(friends, 90, 74, 310, 110, theme_rgb(ThemeRole::selected), 3), 2000)
      << "the row \"Друзья\" is not selected";
  EXPECT_LT(find(friends, FontFamily::bold, 15, "Друзья", 86 + 30, 72, 86 + 90, 72 + 40, BRIGHT,
                 theme_rgb(ThemeRole::selected))
                .error,
            12);
  EXPECT_LT(
      find(friends, FontFamily::bold, 12, "ЛИЧНЫЕ СООБЩЕНИЯ", 86, 150, 316, 260, MUTED, theme_rgb(ThemeRole::panel))
          .error,
      14);

  // The first server: its rooms in the side bar and its members on the right.
  display.click(sx(38), sy(FIRST_SPACE_Y));
  const auto server = display.wait_for(
      "nav-02-server",
      [&](const Screenshot& s) {
        return bar_beside(s, FIRST_SPACE_Y) &&
               near(s.at(sx(WINDOW_W - 5), sy(WINDOW_H / 2)), theme_rgb(ThemeRole::panel));
      },
      10s);
  ASSERT_TRUE(server) << "the server did not open";
  std::this_thread::sleep_for(1500ms);
  const Screenshot shot = display.screenshot("nav-02-server");
  EXPECT_LT(
      find(shot, FontFamily::bold, 11, "ТЕКСТОВЫЕ КАНАЛЫ", 86, 72, 316, 400, MUTED, theme_rgb(ThemeRole::panel)).error,
      14);
  EXPECT_LT(
      find(shot, FontFamily::bold, 11, "ГОЛОСОВЫЕ КАНАЛЫ", 86, 72, 316, 600, MUTED, theme_rgb(ThemeRole::panel)).error,
      14);
  // The signed-in user is the one member online.
  EXPECT_LT(find(shot, FontFamily::bold, 12, "  В СЕТИ   —   1", WINDOW_W - 225, 62, WINDOW_W - 10, 300, MUTED,
                 theme_rgb(ThemeRole::panel))
                .error,
            14);

  // Back home, on the requests tab of the friends page.
  ASSERT_TRUE(click_until("nav-03-friend-requests", 38, HOME_Y,
                          [&](const Screenshot& s) { return bar_beside(s, HOME_Y) && !bar_beside(s, FIRST_SPACE_Y); }));
  std::this_thread::sleep_for(1000ms);
  const int requests_x = 352 + 2 * (113 + 8) + 56, tabs_y = 84 + 19;
  const auto requests = click_until("nav-03-friend-requests", requests_x, tabs_y, [&](const Screenshot& s) {
    return near(s.at(sx(requests_x - 45), sy(tabs_y + 12)), theme_rgb(ThemeRole::selected), 3);
  });
  EXPECT_TRUE(requests) << "the requests tab did not open";
  std::this_thread::sleep_for(500ms);
  display.screenshot("nav-03-friend-requests");
}
}  // namespace
