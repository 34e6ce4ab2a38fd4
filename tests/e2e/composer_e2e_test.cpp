// Two real clients side by side on one private X display, signed in as two
// demo accounts with the same room open: one writes a Cyrillic message with
// a mention through real key input and presses Enter, and the other shows it.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "client_on_desktop.h"

namespace e2e {
namespace {

// Both windows at their minimum width, next to each other on the 1920 px screen.
constexpr int NARROW_W = 900;
constexpr int RIGHT_X = 1920 - NARROW_W;
constexpr const char* MESSAGE = "Привет, @boris! Как дела?";
constexpr const char* TAIL = "Как дела?";
// Message bodies are set a little larger than the interface text.
constexpr float MESSAGE_TEXT_SIZE = 15.5f;

class TwoClientsOnDesktop : public ClientOnDesktop {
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
    // The first "state" opens the saved space and room: "общий" of "Кестрел-клуб".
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

  // Starts a client, signs it in with real input and moves it to its place.
  void start_and_sign_in(ChildProcess& process, const std::filesystem::path& dir, const std::string& other_window,
                         const char* login, const char* password, int x, std::string& id, WindowGeometry& at,
                         const char* log) {
    process = ChildProcess({KESTRUNE_EXECUTABLE}, client_env(dir), artifacts_folder() / log);
    // The window manager places it after it shows: read where it ended up.
    // A window seen while the client was still setting up may be gone by
    // then, so look for it again when it cannot be queried.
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
        std::string("composer-signed-in-") + login, [&](const Screenshot& s) { return shows_composer(s, origin); },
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

  // The composer's box is drawn at the bottom of the open room.
  bool shows_composer(const Screenshot& shot, const WindowGeometry& w) const {
    return near(shot.at(px(w, 800), py(w, WINDOW_H - 20 - 50)), theme_rgb(ThemeRole::surface), 4);
  }

  TextMatch find_tail(const Screenshot& shot, const WindowGeometry& w) const {
    const TextMask mask = render_text_mask(FontFamily::regular, MESSAGE_TEXT_SIZE, TAIL);
    // The list's background, where no message reaches.
    const Screenshot::Pixel bg = shot.at(px(w, NARROW_W - 30), py(w, WINDOW_H - 110));
    return find_text_in(shot, mask, px(w, 380), py(w, 120), px(w, NARROW_W - 20) - mask.width,
                        py(w, WINDOW_H - 90) - mask.height, rgb_of(0xDBDCE8), Rgb{bg.r, bg.g, bg.b});
  }

  ChildProcess second;
  std::filesystem::path second_home;
  std::string left_window, right_window;
  WindowGeometry left, right;
};

}  // namespace

TEST_F(TwoClientsOnDesktop, ACyrillicMessageWithAMentionShowsInTheOtherClient) {
  start_service();
  std::filesystem::remove_all(home);
  home = make_home("alice");
  second_home = make_home("boris");
  ASSERT_NO_FATAL_FAILURE(
      start_and_sign_in(client, home, "", LOGIN, PASSWORD, 0, left_window, left, "composer-alice.log"));
  ASSERT_NO_FATAL_FAILURE(start_and_sign_in(second, second_home, left_window, "boris", "boris-pass-2", RIGHT_X,
                                            right_window, right, "composer-boris.log"));
  const auto both = display.wait_for(
      "composer-01-both-open", [&](const Screenshot& s) { return shows_composer(s, left) && shows_composer(s, right); },
      15s);
  ASSERT_TRUE(both) << "the room did not open in both clients";
  EXPECT_GT(find_tail(*both, right).error, 12.0) << "the message is there before it was sent";

  // Alice clicks into her composer and types with real keys.
  activate(left_window, home);
  display.click(px(left, 450), py(left, WINDOW_H - 20 - 27));
  ASSERT_TRUE(wait_for_event("focus", "composer", 10s, home)) << "Alice's composer did not take the keyboard";
  display.type(MESSAGE);
  display.screenshot("composer-02-typed");
  EXPECT_TRUE(service->requests("send").empty());

  display.xdotool({"key", "Return"});
  const auto pressed = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::duration> shown_after;
  std::optional<Screenshot> shown;
  TextMatch last;
  while (std::chrono::steady_clock::now() - pressed < 20s) {
    Screenshot shot = display.screenshot("composer-03-received");
    // When the picture was complete: an upper bound of when the message showed.
    const auto taken = std::chrono::steady_clock::now();
    const TextMatch match = find_tail(shot, right);
    last = match;
    if (match.error < 9.0 && match.ink_hits > 0.5) {
      shown_after = taken - pressed;
      shown = std::move(shot);
      break;
    }
  }
  ASSERT_TRUE(service->wait_for_requests("send", 1, 2s)) << "the service saw no send";
  const json send = service->requests("send").front();
  EXPECT_EQ(send.value("body", ""), MESSAGE);
  EXPECT_EQ(send.value("room", 0), 10);
  EXPECT_EQ(send.value("reply", -1), 0);
  ASSERT_TRUE(shown_after) << "Boris's window never showed the message: best fit " << last.error << " at "
                           << last.x - right.x << "," << last.y - right.y << ", ink " << last.ink_hits;
  // The delay is a figure, not a pass mark: on a loaded machine a screenshot
  // alone can take longer than the delivery it bounds.
  const int shown_after_ms =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*shown_after).count());
  RecordProperty("shown_after_ms", shown_after_ms);
  std::printf("shown in the other client within %d ms (screenshot included)\n", shown_after_ms);
  // Alice's own list shows it too, once the service has echoed it to her.
  TextMatch own = find_tail(*shown, left);
  const auto own_shown = display.wait_for(
      "composer-04-own", [&](const Screenshot& s) { return (own = find_tail(s, left)).error < 9.0; }, 10s);
  EXPECT_TRUE(own_shown) << "Alice's own list never showed the message: best fit " << own.error;
}

}  // namespace e2e
