// The real client on a private X display, driven with real key and mouse
// input (XTest through xdotool), against the loopback service on the port and
// CA the default build trusts. Every state is kept as a screenshot among the
// test artifacts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "desktop_session.h"
#include "glyph_match.h"
#include "loopback_service.h"
#include "ui/icon_map.h"
#include "ui/theme.h"

namespace {
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int WINDOW_W = 1380, WINDOW_H = 842;
constexpr Rgb CARD = rgb_of(0x191922);
constexpr Rgb BRIGHT = rgb_of(0xF4F4FB);
constexpr Rgb MUTED = rgb_of(0xA6A7BA);
constexpr Rgb BANNER = rgb_of(0x653747);
// The demo account the tests sign in with; its display name carries an emoji
// above U+FFFF so the user panel shows one.
constexpr const char* LOGIN = "alice";
constexpr const char* PASSWORD = "alice-pass-1";
constexpr const char* SHOWN_NAME = "Аля 🦊";

Rgb theme_rgb(ThemeRole role) {
  const ImU32 c = theme_color(role, 0);
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

bool near(const Screenshot::Pixel& p, Rgb c, int tolerance = 6) {
  return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
}

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

bool port_open(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return open;
}

class ClientOnDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.ready()) GTEST_SKIP() << "Xvfb could not start";
    if (port_open(KESTRUNE_SERVICE_PORT))
      GTEST_SKIP() << "port " << KESTRUNE_SERVICE_PORT << " is taken (is the demo service running?)";
    std::random_device rd;
    home = std::filesystem::temp_directory_path() / ("kestrune-e2e-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(home / "Kestrune2");
    // "mode" of the sign-in comes from the saved availability.
    std::ofstream(home / "Kestrune2" / "settings.json") << R"({"availability": 1})";
  }
  void TearDown() override {
    client.stop();
    service_program.stop();
    service.reset();
    std::error_code ignored;
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
  }

  void start_service() {
    ServiceOptions options;
    options.port = KESTRUNE_SERVICE_PORT;
    options.state_dir = KESTRUNE_SERVICE_STATE_DIR;
    options.ca_out = KESTRUNE_SERVICE_CA;
    service.emplace(options);
    service->with_model([](ServiceModel& model) {
      for (auto& user : model.users)
        if (user.login == LOGIN) user.name = SHOWN_NAME;
    });
  }

  void start_client() {
    client = ChildProcess({KESTRUNE_EXECUTABLE},
                          display.env({{"LOCALAPPDATA", home.string()},
                                       {"HOME", home.string()},
                                       {"XDG_CONFIG_HOME", (home / "config").string()},
                                       {"XDG_DATA_HOME", (home / "data").string()},
                                       {"SDL_AUDIODRIVER", "dummy"},
                                       {"NO_AT_BRIDGE", "1"}}),
                          artifacts_folder() / "client.log");
    const std::optional<std::string> found = display.find_window("Kestrune", 20s);
    ASSERT_TRUE(found) << "no window titled Kestrune";
    window = *found;
    const std::optional<WindowGeometry> g = display.geometry(window);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, WINDOW_W);
    EXPECT_EQ(g->height, WINDOW_H);
    origin = *g;
    display.activate(window);
  }

  // Screen coordinates of a point of the window's content.
  int sx(int x) const { return origin.x + x; }
  int sy(int y) const { return origin.y + y; }

  bool shows_sign_in(const Screenshot& shot) const {
    return near(shot.at(sx(WINDOW_W / 2 - 200), sy(WINDOW_H / 2)), CARD, 3);
  }
  bool shows_main_layout(const Screenshot& shot) const {
    return near(shot.at(sx(5), sy(WINDOW_H - 5)), theme_rgb(ThemeRole::background)) &&
           near(shot.at(sx(320), sy(WINDOW_H - 3)), theme_rgb(ThemeRole::panel)) &&
           near(shot.at(sx(WINDOW_W - 300), sy(61)), theme_rgb(ThemeRole::separator)) && !shows_sign_in(shot);
  }
  std::string describe_corners(const Screenshot& shot) const {
    std::string out = " window at " + std::to_string(origin.x) + "," + std::to_string(origin.y) + ":";
    for (auto [x, y] : {std::pair{5, WINDOW_H - 5}, std::pair{320, WINDOW_H - 3}, std::pair{WINDOW_W - 300, 61}}) {
      const auto p = shot.at(sx(x), sy(y));
      out += " (" + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + ")";
    }
    for (ThemeRole role : {ThemeRole::background, ThemeRole::panel, ThemeRole::separator}) {
      const Rgb c = theme_rgb(role);
      out += " [" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "]";
    }
    return out;
  }
  bool shows_banner(const Screenshot& shot) const { return near(shot.at(sx(WINDOW_W / 2), sy(16)), BANNER, 4); }

  // The vertical runs of the field frames along the card's middle.
  std::vector<std::pair<int, int>> field_rows(const Screenshot& shot) const {
    std::vector<std::pair<int, int>> runs;
    const Rgb field = theme_rgb(ThemeRole::background);
    int start = -1;
    for (int y = WINDOW_H / 2 - 270; y < WINDOW_H / 2 + 270; ++y) {
      const bool in = near(shot.at(sx(WINDOW_W / 2), sy(y)), field, 3);
      if (in && start < 0) start = y;
      if (!in && start >= 0) {
        if (y - start > 24) runs.emplace_back(start, y);
        start = -1;
      }
    }
    return runs;
  }

  // Bright pixels (typed text or password dots) inside a field's row.
  int bright_pixels_in(const Screenshot& shot, std::pair<int, int> row) const {
    int count = 0;
    for (int y = row.first; y < row.second; ++y)
      for (int x = WINDOW_W / 2 - 170; x < WINDOW_W / 2 + 170; ++x) count += near(shot.at(sx(x), sy(y)), BRIGHT, 40);
    return count;
  }

  // Clicks a field and replaces its text with real input; tries again when
  // the screenshot shows the keystrokes did not land.
  void type_into_field(int index, const std::string& text) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Screenshot shot = display.screenshot("sign-in-form");
      const auto rows = field_rows(shot);
      ASSERT_GT(rows.size(), static_cast<std::size_t>(index)) << "the sign-in form has too few fields";
      const auto row = rows[index];
      display.click(sx(WINDOW_W / 2), sy((row.first + row.second) / 2));
      display.key("ctrl+a");
      display.key("BackSpace");
      if (text.empty()) return;
      display.type(text);
      if (bright_pixels_in(display.screenshot("sign-in-form"), row) > 10) return;
    }
    FAIL() << "typing into field " << index << " left it empty";
  }

  // Types the login and the password into the first two fields.
  void fill_form(const std::string& login, const std::string& password) {
    ASSERT_TRUE(display.wait_for("sign-in-form", [&](const Screenshot& s) { return field_rows(s).size() >= 2; }, 10s))
        << "the sign-in form did not show two fields";
    ASSERT_NO_FATAL_FAILURE(type_into_field(0, login));
    ASSERT_NO_FATAL_FAILURE(type_into_field(1, password));
  }

  TextMatch find_notice(const Screenshot& shot, const std::string& text) const {
    const TextMask mask = render_text_mask(FontFamily::regular, 14, text);
    return find_text_in(shot, mask, sx(WINDOW_W / 2 - 210), sy(16), sx(WINDOW_W / 2 + 210) - mask.width, sy(16 + 40),
                        BRIGHT, theme_rgb(ThemeRole::surface));
  }

  PrivateDisplay display;
  std::filesystem::path home;
  std::optional<LoopbackService> service;
  ChildProcess service_program;
  ChildProcess client;
  std::string window;
  WindowGeometry origin;
};

TEST_F(ClientOnDesktop, TypedSignInSendsTheTrimmedLoginAndShowsTheDemoSpaces) {
  start_service();
  ASSERT_NO_FATAL_FAILURE(start_client());

  const auto sign_in = display.wait_for("01-sign-in", [&](const Screenshot& s) { return shows_sign_in(s); }, 15s);
  ASSERT_TRUE(sign_in) << "the sign-in card did not show";
  {
    // The title in Manrope ExtraBold: the glyphs of the client's own atlas fit
    // the screenshot, and the same text in the regular cut fits clearly worse.
    const int card_x = sx(WINDOW_W / 2 - 211), card_y = sy(WINDOW_H / 2 - 230);
    const TextMask bold = render_text_mask(FontFamily::bold, 26, "Войти в Kestrune");
    const TextMatch title = find_text_in(*sign_in, bold, card_x, card_y, card_x + 422 - bold.width, card_y + 160,
                                         BRIGHT, CARD);
    EXPECT_LT(title.error, 8.0);
    EXPECT_GT(title.ink_hits, 0.9);
    EXPECT_GT(title.hole_hits, 0.95);
    const TextMask regular = render_text_mask(FontFamily::regular, 26, "Войти в Kestrune");
    const TextMatch other = find_text_in(*sign_in, regular, card_x, card_y, card_x + 422 - regular.width,
                                         card_y + 160, BRIGHT, CARD);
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

  const auto main = display.wait_for("03-main-layout", [&](const Screenshot& s) { return shows_main_layout(s); }, 20s);
  ASSERT_TRUE(main) << "the main layout did not show after signing in" << describe_corners(display.screenshot("03-main-layout"));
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
  ASSERT_TRUE(display.wait_for("04-sign-in", [&](const Screenshot& s) { return shows_sign_in(s); }, 15s));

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
  service_program = ChildProcess({KESTRUNE_SERVICE_PROGRAM, "--port", std::to_string(KESTRUNE_SERVICE_PORT),
                                  "--state-dir", KESTRUNE_SERVICE_STATE_DIR, "--ca-out", KESTRUNE_SERVICE_CA, "--demo"},
                                 environment_with({}), artifacts_folder() / "service.log");
  for (int i = 0; i < 100 && !port_open(KESTRUNE_SERVICE_PORT); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(port_open(KESTRUNE_SERVICE_PORT)) << "kestrune-service did not start";
  ASSERT_NO_FATAL_FAILURE(start_client());
  ASSERT_TRUE(display.wait_for("07-sign-in", [&](const Screenshot& s) { return shows_sign_in(s); }, 15s));
  ASSERT_NO_FATAL_FAILURE(fill_form(LOGIN, "alice-pass-1"));
  display.key("Return");
  ASSERT_TRUE(display.wait_for("08-signed-in", [&](const Screenshot& s) { return shows_main_layout(s); }, 20s));

  service_program.kill_now();
  const auto banner = display.wait_for("09-reconnecting", [&](const Screenshot& s) { return shows_banner(s); }, 10s);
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
  const ToolResult signed_in =
      run_tool({KESTRUNE_DEMO_SIGN_IN, LOGIN, PASSWORD},
               environment_with({{"LOCALAPPDATA", home.string()},
                                 {"HOME", home.string()},
                                 {"XDG_CONFIG_HOME", (home / "config").string()},
                                 {"XDG_DATA_HOME", (home / "data").string()}}),
               30s);
  ASSERT_EQ(signed_in.status, 0);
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
  const ToolResult refused = run_tool({KESTRUNE_DEMO_SIGN_IN, LOGIN, "not-her-password"},
                                      environment_with({{"LOCALAPPDATA", home.string()},
                                                        {"HOME", home.string()},
                                                        {"XDG_CONFIG_HOME", (home / "config").string()}}),
                                      30s);
  EXPECT_EQ(refused.status, 1);
  EXPECT_FALSE(std::filesystem::exists(home / "Kestrune2" / "session.bin"));
}
}  // namespace
