// The base of the end-to-end tests: a private X display, a private home and
// app-data folder, the loopback service on a free port with a CA of its own,
// the real client started against it (through the test build's service
// variables), and real input into its sign-in form. Each test has its own
// port, display and folders, so tests run side by side and beside a demo.
// Screen points are given in the window's content coordinates.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "desktop_session.h"
#include "glyph_match.h"
#include "loopback_service.h"
#include "platform/test_hooks.h"
#include "ui/icon_map.h"
#include "ui/theme.h"

namespace e2e {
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
// The client's test event log, in its home.
constexpr const char* EVENT_LOG = "events.log";
// Saved settings whose first "state" opens "общий" of "Кестрел-клуб".
constexpr const char* IN_CLUB_ROOM = R"({"space": 1, "room": 10})";
// Two windows at the client's minimum width, next to each other on the 1920 px screen.
constexpr int NARROW_W = 900;
constexpr int RIGHT_X = 1920 - NARROW_W;

inline Rgb theme_rgb(ThemeRole role) {
  const ImU32 c = theme_color(role, 0);
  return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

inline bool near(const Screenshot::Pixel& p, Rgb c, int tolerance = 6) {
  return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
}

inline std::string utf8_of(char32_t c) {
  std::string out;
  utf8_append(out, c);
  return out;
}

// A port no one listens on now, for a service program the test starts itself.
inline int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

inline bool port_open(int port) {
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
    std::random_device rd;
    home = std::filesystem::temp_directory_path() / ("kestrune-e2e-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(home / "Kestrune2");
    // The service's CA and sessions live apart from the home, which a test may replace.
    service_dir = std::filesystem::temp_directory_path() /
                  ("kestrune-e2e-service-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(service_dir);
    // "mode" of the sign-in comes from the saved availability.
    std::ofstream(home / "Kestrune2" / "settings.json") << R"({"availability": 1})";
  }
  void TearDown() override {
    client.stop();
    service_program.stop();
    service.reset();
    keep_event_log(home, "events.log");
    std::error_code ignored;
    if (!home.empty()) std::filesystem::remove_all(home, ignored);
    if (!service_dir.empty()) std::filesystem::remove_all(service_dir, ignored);
  }

  void keep_event_log(const std::filesystem::path& dir, const std::string& name) const {
    std::error_code ignored;
    if (!dir.empty() && std::filesystem::exists(dir / EVENT_LOG))
      std::filesystem::copy_file(dir / EVENT_LOG, artifacts_folder() / name,
                                 std::filesystem::copy_options::overwrite_existing, ignored);
  }

  // The service on a free port, or on the port an earlier one of this test
  // used (a restart), with its CA and sessions in the test's own folder.
  void start_service() {
    ServiceOptions options;
    options.port = static_cast<std::uint16_t>(service_port);
    options.state_dir = service_dir;
    options.record = RecordLimits::for_tests();
    service.emplace(options);
    service_port = service->port();
    service->with_model([](ServiceModel& model) {
      for (auto& user : model.users)
        if (user.login == LOGIN) user.name = SHOWN_NAME;
    });
  }

  // The kestrune-service program on a free port, sharing the test's service folder.
  void start_service_program() {
    service_port = free_port();
    ASSERT_GT(service_port, 0) << "no free port";
    service_program = ChildProcess({KESTRUNE_SERVICE_PROGRAM, "--port", std::to_string(service_port), "--state-dir",
                                    service_dir.string(), "--demo"},
                                   environment_with({}), artifacts_folder() / "service.log");
    for (int i = 0; i < 200 && !port_open(service_port); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(port_open(service_port)) << "kestrune-service did not start";
  }

  // What points a client or the demo sign-in at this test's service.
  std::vector<std::pair<std::string, std::string>> service_variables() const {
    return {{TEST_SERVICE_HOST_VARIABLE, "localhost:" + std::to_string(service_port)},
            {TEST_SERVICE_CA_VARIABLE, (service_dir / "ca.pem").string()}};
  }

  // A client's environment: its own home and app-data folder, no sound, this test's service.
  std::vector<std::string> client_env(const std::filesystem::path& dir) const {
    std::vector<std::pair<std::string, std::string>> changes{{"LOCALAPPDATA", dir.string()},
                                                             {"HOME", dir.string()},
                                                             {"XDG_CONFIG_HOME", (dir / "config").string()},
                                                             {"XDG_DATA_HOME", (dir / "data").string()},
                                                             {"SDL_AUDIODRIVER", "dummy"},
                                                             {"NO_AT_BRIDGE", "1"}};
    for (auto& v : service_variables()) changes.push_back(std::move(v));
    changes.emplace_back(TEST_EVENT_LOG_VARIABLE, (dir / EVENT_LOG).string());
    return desk().env(std::move(changes));
  }

  void start_client() {
    client = ChildProcess({KESTRUNE_EXECUTABLE}, client_env(home), artifacts_folder() / "client.log");
    const std::optional<std::string> found = desk().find_window("Kestrune", 20s);
    ASSERT_TRUE(found) << "no window titled Kestrune";
    window = *found;
    const std::optional<WindowGeometry> g = desk().geometry(window);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, WINDOW_W);
    EXPECT_EQ(g->height, WINDOW_H);
    origin = *g;
    activate(window);
  }

  // The visible windows titled exactly "Kestrune", one id each.
  std::vector<std::string> kestrune_windows() const {
    std::vector<std::string> out;
    const ToolResult found = desk().xdotool({"search", "--onlyvisible", "--name", "^Kestrune$"});
    std::stringstream lines(found.out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) out.push_back(line);
    return out;
  }

  // Raises the window and waits until the client of `dir` says it has the keyboard.
  void activate(const std::string& id, const std::filesystem::path& dir = {}) {
    desk().activate(id);
    EXPECT_TRUE(wait_for_event("window", "focused", 10s, dir)) << "the window did not take the keyboard";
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

  // Columns of a field's row holding bright pixels (typed text or password
  // dots); the caret adds one or two.
  int bright_columns_in(const Screenshot& shot, std::pair<int, int> row) const {
    int count = 0;
    for (int x = WINDOW_W / 2 - 170; x < WINDOW_W / 2 + 170; ++x) {
      bool lit = false;
      for (int y = row.first; y < row.second && !lit; ++y) lit = near(shot.at(sx(x), sy(y)), BRIGHT, 40);
      count += lit;
    }
    return count;
  }

  // The field's row shows `text` (leading and trailing spaces aside) in the
  // client's font, where a field's text starts.
  bool field_shows(const Screenshot& shot, std::pair<int, int> row, const std::string& text) const {
    const std::size_t first = text.find_first_not_of(' ');
    const std::string shown =
        first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
    const TextMask mask = render_text_mask(FontFamily::regular, 15, shown);
    const int left = WINDOW_W / 2 - 175 + 13;
    const int lead = static_cast<int>(text.size() - text.substr(first).size()) * 5;
    const TextMatch found = find_text_in(shot, mask, sx(left - 4), sy(row.first), sx(left + 4 + lead),
                                         sy(row.second) - mask.height, BRIGHT, theme_rgb(ThemeRole::background));
    return found.error < 14;
  }

  // The lines the client of `dir` (the home by default) has appended to its
  // test event log so far.
  std::vector<std::string> events(const std::filesystem::path& dir = {}) const {
    std::ifstream in((dir.empty() ? home : dir) / EVENT_LOG);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The value of the last "<kind> <value>" event, empty when there is none.
  std::string last_event(const std::string& kind, const std::filesystem::path& dir = {}) const {
    const std::vector<std::string> lines = events(dir);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (it->rfind(kind + " ", 0) == 0) return it->substr(kind.size() + 1);
    return {};
  }
  // Waits until the last `kind` event says `value`: the screen shown, the field
  // holding the keyboard, the window's focus.
  bool wait_for_event(const std::string& kind, const std::string& value, std::chrono::milliseconds timeout,
                      const std::filesystem::path& dir = {}) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (last_event(kind, dir) != value) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Clicks a field, waits until the client says it holds the keyboard, and
  // replaces its text with real input. Keys reach the client in order, so
  // the next click cannot overtake the text typed here.
  void type_into_field(const std::pair<int, int>& row, const std::string& field, const std::string& text,
                       const std::filesystem::path& dir) {
    desk().click(sx(WINDOW_W / 2), sy((row.first + row.second) / 2));
    ASSERT_TRUE(wait_for_event("focus", field, 10s, dir))
        << "the field \"" << field << "\" did not take the keyboard; last focus: \"" << last_event("focus", dir)
        << "\"";
    desk().key("ctrl+a");
    desk().key("BackSpace");
    if (!text.empty()) desk().type(text);
  }

  // Types the login and the password into the sign-in form of the client of
  // `dir` (the home by default); the filled form is kept as a screenshot.
  void fill_form(const std::string& login, const std::string& password, const std::filesystem::path& dir = {}) {
    ASSERT_TRUE(wait_for_event("screen", "sign-in", 20s, dir)) << "the sign-in screen did not show";
    const auto shown = desk().wait_for(
        "sign-in-form", [&](const Screenshot& s) { return field_rows(s).size() >= 2; }, 10s);
    ASSERT_TRUE(shown) << "the sign-in form did not show two fields";
    const auto rows = field_rows(*shown);
    ASSERT_NO_FATAL_FAILURE(type_into_field(rows[0], "Логин", login, dir));
    ASSERT_NO_FATAL_FAILURE(type_into_field(rows[1], "Пароль", password, dir));
    desk().screenshot("sign-in-form");
  }

  // A further client home, with `settings` as its saved settings.
  std::filesystem::path make_home(const std::string& tag, const std::string& settings = IN_CLUB_ROOM) const {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("kestrune-e2e-" + tag + std::to_string(rd()));
    std::filesystem::create_directories(dir / "Kestrune2");
    std::ofstream(dir / "Kestrune2" / "settings.json") << settings;
    return dir;
  }

  // A client window other than `besides`, once one shows.
  std::optional<std::string> new_window(const std::string& besides, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& w : kestrune_windows())
        if (w != besides) return w;
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  // Starts a client of the home `dir` with `env` and signs it in with real
  // input; `id` and `origin` become its window. The window manager places
  // it after it shows: a window seen while the client was still setting up
  // may be gone by then, so it is looked for again when it cannot be queried.
  void start_and_sign_in(ChildProcess& process, const std::filesystem::path& dir, const std::vector<std::string>& env,
                         const std::string& other_window, const std::string& login, const std::string& password,
                         const std::string& log, std::string& id) {
    process = ChildProcess({KESTRUNE_EXECUTABLE}, env, artifacts_folder() / log);
    ASSERT_TRUE(wait_for_event("screen", "sign-in", 20s, dir)) << "no sign-in screen for " << login;
    std::optional<WindowGeometry> g;
    for (int attempt = 0; attempt < 5 && !g; ++attempt) {
      const auto found = new_window(other_window, 20s);
      ASSERT_TRUE(found) << "no window for " << login;
      id = *found;
      g = desk().geometry(id);
    }
    ASSERT_TRUE(g);
    origin = *g;
    activate(id, dir);
    ASSERT_NO_FATAL_FAILURE(fill_form(login, password, dir));
    desk().key("Return");
  }

  // Gives the window `width` (its height kept) when one is given, moves it
  // to `x` at the top of the screen and reads where it ended up.
  void place(const std::string& id, int x, WindowGeometry& at, std::optional<int> width = NARROW_W,
             std::chrono::milliseconds settle = 500ms) const {
    if (width) desk().xdotool({"windowsize", "--sync", id, std::to_string(*width), std::to_string(WINDOW_H)});
    desk().xdotool({"windowmove", "--sync", id, std::to_string(x), "0"});
    std::this_thread::sleep_for(settle);
    const auto placed = desk().geometry(id);
    ASSERT_TRUE(placed);
    at = *placed;
  }

  // The toolkit takes the hover from relative motion: point first, then
  // click one pixel right of (x, y), where the motion ended.
  void point_and_click(int x, int y) const {
    desk().xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    desk().xdotool({"mousemove_relative", "1", "0"});
    std::this_thread::sleep_for(150ms);
    desk().click(x + 1, y);
  }

  TextMatch find_notice(const Screenshot& shot, const std::string& text) const {
    const TextMask mask = render_text_mask(FontFamily::regular, 14, text);
    return find_text_in(shot, mask, sx(WINDOW_W / 2 - 210), sy(16), sx(WINDOW_W / 2 + 210) - mask.width, sy(16 + 40),
                        BRIGHT, theme_rgb(ThemeRole::surface));
  }

  // Clicks at (x, y) of the window like a person, then moves the pointer off
  // the labels a test looks for next (it would cover them).
  void click(int x, int y) {
    desk().xdotool({"mousemove", "--sync", std::to_string(sx(x)), std::to_string(sy(y))});
    desk().xdotool({"mousemove_relative", "1", "0"});
    std::this_thread::sleep_for(80ms);
    desk().xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(80ms);
    desk().xdotool({"mouseup", "1"});
    std::this_thread::sleep_for(150ms);
    park_pointer();
  }
  void park_pointer() {
    desk().xdotool({"mousemove", "--sync", std::to_string(sx(WINDOW_W - 30)), std::to_string(sy(WINDOW_H - 30))});
    desk().xdotool({"mousemove_relative", "1", "0"});
  }

  // The centre of `text` in window coordinates when the window shows it on
  // `fill` within `margin` of where the layout puts it.
  std::optional<std::pair<int, int>> find_label(const std::string& text, Rgb fill, Rgb ink, FontFamily family,
                                                float size, int x, int y) {
    constexpr int margin = 70;
    const Screenshot shot = desk().screenshot("find-" + std::to_string(++label_shots_));
    const TextMask mask = render_text_mask(family, size, text);
    const TextMatch m = find_text_in(shot, mask, sx(x - margin - mask.width / 2), sy(y - margin - mask.height / 2),
                                     sx(x + margin - mask.width / 2), sy(y + margin - mask.height / 2), ink, fill);
    if (m.error > 16) return std::nullopt;
    return std::pair<int, int>{m.x - origin.x + mask.width / 2, m.y - origin.y + mask.height / 2};
  }
  bool click_label(const std::string& text, int x, int y, Rgb fill, Rgb ink = BRIGHT,
                   FontFamily family = FontFamily::bold, float size = 14) {
    for (int attempt = 0; attempt < 12; ++attempt) {
      if (auto at = find_label(text, fill, ink, family, size, x, y)) {
        click(at->first, at->second);
        return true;
      }
      std::this_thread::sleep_for(300ms);
    }
    return false;
  }

  // The helpers above drive this display: the fixture's own, or a second one
  // that a test hands over while it drives a client there (its window's
  // `origin` set as well).
  PrivateDisplay& desk() const { return *desk_; }
  void drive_on(PrivateDisplay& other) { desk_ = &other; }

  PrivateDisplay display;
  PrivateDisplay* desk_ = &display;
  int label_shots_ = 0;
  std::filesystem::path home, service_dir;
  int service_port = 0;
  std::optional<LoopbackService> service;
  ChildProcess service_program;
  ChildProcess client;
  std::string window;
  WindowGeometry origin;
};

// Two clients on the display: the first in the fixture's home, a second
// one (boris) in a home of its own, both signed in by the test.
class SideBySideClients : public ClientOnDesktop {
 protected:
  void TearDown() override {
    second.stop();
    keep_event_log(second_home, "events-boris.log");
    std::error_code ignored;
    if (!second_home.empty()) std::filesystem::remove_all(second_home, ignored);
    ClientOnDesktop::TearDown();
  }

  int px(const WindowGeometry& w, int x) const { return w.x + x; }
  int py(const WindowGeometry& w, int y) const { return w.y + y; }

  // Text anywhere in a window's area [x0, x1] x [y0, y1] (content coordinates).
  TextMatch find_in(const Screenshot& shot, const WindowGeometry& w, int x0, int y0, int x1, int y1, FontFamily family,
                    float size, const std::string& text, Rgb ink, Rgb fill) const {
    const TextMask mask = render_text_mask(family, size, text);
    return find_text_in(shot, mask, px(w, x0), py(w, y0), px(w, x1) - mask.width, py(w, y1) - mask.height, ink, fill);
  }
  static bool good(const TextMatch& m) { return m.error < 12.0 && m.ink_hits > 0.5; }
  // Waits for the text in the area; its match, or none (and a failure that
  // names the best fit and the screenshot).
  std::optional<TextMatch> wait_for_text(const std::string& shot_name, const WindowGeometry& w, int x0, int y0, int x1,
                                         int y1, FontFamily family, float size, const std::string& text, Rgb ink,
                                         Rgb fill, std::chrono::milliseconds timeout = 10s) {
    TextMatch found;
    const auto shot = display.wait_for(
        shot_name,
        [&](const Screenshot& s) {
          found = find_in(s, w, x0, y0, x1, y1, family, size, text, ink, fill);
          return good(found);
        },
        timeout);
    if (!shot) {
      ADD_FAILURE() << "\"" << text << "\" did not show (best fit " << found.error << "), see " << shot_name << ".png";
      return std::nullopt;
    }
    return found;
  }

  // The composer's box is drawn at the bottom of the open room.
  bool shows_composer(const Screenshot& shot, const WindowGeometry& w) const {
    return near(shot.at(px(w, 800), py(w, WINDOW_H - 20 - 50)), theme_rgb(ThemeRole::surface), 4);
  }

  // Signs a client in, waits until its saved room shows and places it at
  // `x` at the narrow width; its log and screenshot are named after `tag`.
  void sign_in_to_room(ChildProcess& process, const std::filesystem::path& dir, const std::vector<std::string>& env,
                       const std::string& other_window, const std::string& login, const std::string& password, int x,
                       const std::string& tag, std::string& id, WindowGeometry& at) {
    ASSERT_NO_FATAL_FAILURE(
        start_and_sign_in(process, dir, env, other_window, login, password, tag + "-" + login + ".log", id));
    ASSERT_TRUE(display.wait_for(
        tag + "-signed-in-" + login, [&](const Screenshot& s) { return shows_composer(s, origin); }, 20s))
        << login << " did not reach the open room";
    ASSERT_NO_FATAL_FAILURE(place(id, x, at));
  }

  ChildProcess second;
  std::filesystem::path second_home;
  std::string left_window, right_window;
  WindowGeometry left, right;
};
}  // namespace e2e
