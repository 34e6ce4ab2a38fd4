// Two real clients side by side on one private X display, signed in as alice
// and boris with the club's "общий" open: alice edits, reacts to and deletes
// her message through its "Действия" menu with real clicks and keys, and
// boris's window follows each step.
#include <chrono>
#include <fstream>
#include <sstream>

#include "client_on_desktop.h"

namespace e2e {
namespace {

constexpr int NARROW_W = 900;
constexpr int RIGHT_X = 1920 - NARROW_W;
constexpr float MESSAGE_TEXT_SIZE = 15.5f;
constexpr const char* FIRST_TEXT = "Черновик встречи";
constexpr const char* EDITED_TEXT = "Встреча в пятницу";
// The dialog's fill and the fill of the confirmation's button.
constexpr Rgb CONFIRM_FILL = rgb_of(0xB1445D);
constexpr Rgb NORMAL = rgb_of(0xDBDCE8);
constexpr Rgb RED = rgb_of(0xFF7988);

class CommunityOnDesktop : public ClientOnDesktop {
 protected:
  void TearDown() override {
    second.stop();
    keep_event_log(second_home, "events-boris.log");
    std::error_code ignored;
    if (!second_home.empty()) std::filesystem::remove_all(second_home, ignored);
    ClientOnDesktop::TearDown();
  }

  std::filesystem::path make_home(const std::string& tag) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("kestrune-e2e-" + tag + std::to_string(rd()));
    std::filesystem::create_directories(dir / "Kestrune2");
    std::ofstream(dir / "Kestrune2" / "settings.json") << R"({"space": 1, "room": 10})";
    return dir;
  }

  std::vector<std::string> kestrune_windows() const {
    std::vector<std::string> out;
    const ToolResult found = display.xdotool({"search", "--onlyvisible", "--name", "^Kestrune$"});
    std::stringstream lines(found.out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) out.push_back(line);
    return out;
  }
  std::optional<std::string> new_window(const std::string& besides, std::chrono::milliseconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& w : kestrune_windows())
        if (w != besides) return w;
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  void start_and_sign_in(ChildProcess& process, const std::filesystem::path& dir, const std::string& other_window,
                         const char* login, const char* password, int x, std::string& id, WindowGeometry& at,
                         const char* log) {
    process = ChildProcess({KESTRUNE_EXECUTABLE}, client_env(dir), artifacts_folder() / log);
    ASSERT_TRUE(wait_for_event("screen", "sign-in", 20s, dir)) << "no sign-in screen for " << login;
    std::optional<WindowGeometry> g;
    for (int attempt = 0; attempt < 5 && !g; ++attempt) {
      const auto found = new_window(other_window, 20s);
      ASSERT_TRUE(found) << "no window for " << login;
      id = *found;
      g = display.geometry(id);
    }
    ASSERT_TRUE(g);
    origin = *g;
    activate(id, dir);
    ASSERT_NO_FATAL_FAILURE(fill_form(login, password, dir));
    display.key("Return");
    ASSERT_TRUE(display.wait_for(
        std::string("community-signed-in-") + login, [&](const Screenshot& s) { return shows_composer(s, origin); },
        20s))
        << login << " did not reach the open room";
    display.xdotool({"windowsize", "--sync", id, std::to_string(NARROW_W), std::to_string(WINDOW_H)});
    display.xdotool({"windowmove", "--sync", id, std::to_string(x), "0"});
    std::this_thread::sleep_for(500ms);
    const auto placed = display.geometry(id);
    ASSERT_TRUE(placed);
    at = *placed;
  }

  int px(const WindowGeometry& w, int x) const { return w.x + x; }
  int py(const WindowGeometry& w, int y) const { return w.y + y; }

  bool shows_composer(const Screenshot& shot, const WindowGeometry& w) const {
    return near(shot.at(px(w, 800), py(w, WINDOW_H - 20 - 50)), theme_rgb(ThemeRole::surface), 4);
  }

  // A message body in a window's list.
  TextMatch find_message(const Screenshot& shot, const WindowGeometry& w, const std::string& text) const {
    const TextMask mask = render_text_mask(FontFamily::regular, MESSAGE_TEXT_SIZE, text);
    const Screenshot::Pixel bg = shot.at(px(w, NARROW_W - 30), py(w, WINDOW_H - 110));
    return find_text_in(shot, mask, px(w, 380), py(w, 120), px(w, NARROW_W - 20) - mask.width,
                        py(w, WINDOW_H - 90) - mask.height, NORMAL, Rgb{bg.r, bg.g, bg.b});
  }
  bool shows_message(const Screenshot& shot, const WindowGeometry& w, const std::string& text) const {
    const TextMatch m = find_message(shot, w, text);
    return m.error < 9.0 && m.ink_hits > 0.5;
  }

  // Text of the open dialog, which sits in the middle of the window; its
  // rows and buttons come in the upper part.
  TextMatch find_in_dialog(const Screenshot& shot, const WindowGeometry& w, FontFamily family, float size,
                           const std::string& text, Rgb ink, Rgb fill) const {
    const TextMask mask = render_text_mask(family, size, text);
    return find_text_in(shot, mask, px(w, NARROW_W / 2 - 230), py(w, 30), px(w, NARROW_W / 2 + 230) - mask.width,
                        py(w, 560) - mask.height, ink, fill);
  }
  // Waits for `text` in the dialog and clicks its middle.
  void click_in_dialog(const std::string& shot_name, FontFamily family, float size, const std::string& text, Rgb ink,
                       Rgb fill) {
    TextMatch found;
    const auto shot = display.wait_for(
        shot_name,
        [&](const Screenshot& s) {
          found = find_in_dialog(s, left, family, size, text, ink, fill);
          return found.error < 12.0 && found.ink_hits > 0.5;
        },
        10s);
    ASSERT_TRUE(shot) << "\"" << text << "\" is not in the dialog: best fit " << found.error;
    const TextMask mask = render_text_mask(family, size, text);
    std::printf("\"%s\" at %d,%d (fit %.1f, ink %.2f)\n", text.c_str(), found.x - left.x, found.y - left.y, found.error,
                found.ink_hits);
    point_and_click(found.x + mask.width / 2, found.y + mask.height / 2);
  }
  // The toolkit takes the hover from relative motion: point first, then click.
  void point_and_click(int x, int y) const {
    display.xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    display.xdotool({"mousemove_relative", "1", "0"});
    std::this_thread::sleep_for(150ms);
    display.click(x + 1, y);
  }

  // Hovers alice's message and clicks the last button of its action strip, "Действия".
  void open_actions(const std::string& text, const std::string& step) {
    activate(left_window, home);
    const Screenshot before = display.screenshot("community-" + step + "-before");
    const TextMatch body = find_message(before, left, text);
    ASSERT_LT(body.error, 9.0) << "alice's message \"" << text << "\" is not in her list";
    display.xdotool({"mousemove", std::to_string(body.x + 10), std::to_string(body.y + 5)});
    display.xdotool({"mousemove_relative", "1", "0"});
    const TextMask icon = render_text_mask(FontFamily::icons, 19, utf8_of(icon_codepoint("ellipsis")));
    TextMatch found;
    const auto shot = display.wait_for(
        "community-" + step + "-strip",
        [&](const Screenshot& s) {
          found = find_text_in(s, icon, px(left, NARROW_W - 120), body.y - 45, px(left, NARROW_W) - icon.width,
                               body.y + 5, NORMAL, theme_rgb(ThemeRole::separator));
          return found.error < 14.0 && found.ink_hits > 0.5 && found.hole_hits > 0.5;
        },
        10s);
    ASSERT_TRUE(shot) << "no action strip over the message: best fit " << found.error;
    point_and_click(found.x + icon.width / 2, found.y + icon.height / 2);
    ASSERT_TRUE(wait_for_event("dialog", "message", 10s, home)) << "the message dialog did not open";
  }

  // The reaction chip under a message: "👍  1".
  bool shows_chip(const Screenshot& shot, const WindowGeometry& w, Rgb ink, Rgb fill) const {
    const TextMask mask = render_text_mask(FontFamily::regular, 13, std::string("\U0001F44D") + "  1");
    const TextMatch m = find_text_in(shot, mask, px(w, 380), py(w, 120), px(w, NARROW_W - 20) - mask.width,
                                     py(w, WINDOW_H - 90) - mask.height, ink, fill);
    return m.error < 14.0 && m.ink_hits > 0.4;
  }

  ChildProcess second;
  std::filesystem::path second_home;
  std::string left_window, right_window;
  WindowGeometry left, right;
};

}  // namespace

TEST_F(CommunityOnDesktop, EditReactAndDeleteThroughTheActionsMenuShowInTheOtherClient) {
  start_service();
  std::filesystem::remove_all(home);
  home = make_home("alice");
  second_home = make_home("boris");
  ASSERT_NO_FATAL_FAILURE(
      start_and_sign_in(client, home, "", LOGIN, PASSWORD, 0, left_window, left, "community-alice.log"));
  ASSERT_NO_FATAL_FAILURE(start_and_sign_in(second, second_home, left_window, "boris", "boris-pass-2", RIGHT_X,
                                            right_window, right, "community-boris.log"));
  const Rgb canvas = theme_rgb(ThemeRole::canvas);

  // Alice writes the message both lists show.
  activate(left_window, home);
  display.click(px(left, 450), py(left, WINDOW_H - 20 - 27));
  ASSERT_TRUE(wait_for_event("focus", "composer", 10s, home));
  display.type(FIRST_TEXT);
  display.key("Return");
  ASSERT_TRUE(display.wait_for(
      "community-01-sent",
      [&](const Screenshot& s) { return shows_message(s, left, FIRST_TEXT) && shows_message(s, right, FIRST_TEXT); },
      20s))
      << "the message did not reach both lists";

  // "Действия" -> "Изменить" puts the text into her composer; she rewrites it.
  ASSERT_NO_FATAL_FAILURE(open_actions(FIRST_TEXT, "02-edit"));
  ASSERT_NO_FATAL_FAILURE(click_in_dialog("community-03-menu", FontFamily::regular, 14, "Изменить", NORMAL, canvas));
  ASSERT_TRUE(wait_for_event("dialog", "none", 10s, home));
  display.click(px(left, 450), py(left, WINDOW_H - 20 - 27));
  ASSERT_TRUE(wait_for_event("focus", "composer", 10s, home));
  display.key("ctrl+a");
  display.key("BackSpace");
  display.type(EDITED_TEXT);
  display.key("Return");
  ASSERT_TRUE(service->wait_for_requests("edit", 1, 10s)) << "the service saw no edit";
  const json edit = service->requests("edit").front();
  EXPECT_EQ(edit.value("body", ""), EDITED_TEXT);
  EXPECT_EQ(edit.value("room", 0), 10);
  EXPECT_TRUE(display.wait_for(
      "community-04-edited",
      [&](const Screenshot& s) { return shows_message(s, right, EDITED_TEXT) && !shows_message(s, right, FIRST_TEXT); },
      15s))
      << "boris does not see the edit";

  // "Добавить реакцию" opens the picker for the message; its first emoji reacts.
  ASSERT_NO_FATAL_FAILURE(open_actions(EDITED_TEXT, "05-react"));
  ASSERT_NO_FATAL_FAILURE(
      click_in_dialog("community-06-menu", FontFamily::regular, 14, "Добавить реакцию", NORMAL, canvas));
  ASSERT_TRUE(wait_for_event("dialog", "emoji", 10s, home));
  ASSERT_NO_FATAL_FAILURE(click_in_dialog("community-07-picker", FontFamily::regular, 23, "\U0001F44D", BRIGHT,
                                          theme_rgb(ThemeRole::surface)));
  ASSERT_TRUE(service->wait_for_requests("react", 1, 10s)) << "the service saw no reaction";
  EXPECT_EQ(service->requests("react").front().value("emoji", ""), "\U0001F44D");
  EXPECT_TRUE(display.wait_for(
      "community-08-reacted",
      [&](const Screenshot& s) {
        return shows_chip(s, right, NORMAL, theme_rgb(ThemeRole::surface)) &&
               shows_chip(s, left, theme_rgb(ThemeRole::accent), theme_rgb(ThemeRole::selected));
      },
      15s))
      << "the reaction does not show in both lists";

  // "Удалить" asks first; confirming takes the message out of boris's list.
  ASSERT_NO_FATAL_FAILURE(open_actions(EDITED_TEXT, "09-delete"));
  ASSERT_NO_FATAL_FAILURE(click_in_dialog("community-10-menu", FontFamily::regular, 14, "Удалить", RED, canvas));
  ASSERT_TRUE(wait_for_event("dialog", "confirm", 10s, home));
  EXPECT_TRUE(service->requests("delete").empty()) << "deleted before the confirmation";
  ASSERT_NO_FATAL_FAILURE(
      click_in_dialog("community-11-confirm", FontFamily::bold, 14, "Подтвердить", BRIGHT, CONFIRM_FILL));
  ASSERT_TRUE(service->wait_for_requests("delete", 1, 10s)) << "the service saw no delete";
  EXPECT_TRUE(display.wait_for(
      "community-12-deleted", [&](const Screenshot& s) { return !shows_message(s, right, EDITED_TEXT); }, 15s))
      << "the message stays in boris's list";
}

}  // namespace e2e
