// Two real clients side by side on one private X display, signed in as two
// demo accounts with the same room open: one writes a Cyrillic message with
// a mention through real key input and presses Enter, and the other shows it.
#include <chrono>
#include <cstdio>

#include "client_on_desktop.h"

namespace e2e {
namespace {

constexpr const char* MESSAGE = "Привет, @boris! Как дела?";
constexpr const char* TAIL = "Как дела?";
// Message bodies are set a little larger than the interface text.
constexpr float MESSAGE_TEXT_SIZE = 15.5f;

class TwoClientsOnDesktop : public SideBySideClients {
 protected:
  TextMatch find_tail(const Screenshot& shot, const WindowGeometry& w) const {
    const TextMask mask = render_text_mask(FontFamily::regular, MESSAGE_TEXT_SIZE, TAIL);
    // The list's background, where no message reaches.
    const Screenshot::Pixel bg = shot.at(px(w, NARROW_W - 30), py(w, WINDOW_H - 110));
    return find_text_in(shot, mask, px(w, 380), py(w, 120), px(w, NARROW_W - 20) - mask.width,
                        py(w, WINDOW_H - 90) - mask.height, rgb_of(0xDBDCE8), Rgb{bg.r, bg.g, bg.b});
  }
};

}  // namespace

TEST_F(TwoClientsOnDesktop, ACyrillicMessageWithAMentionShowsInTheOtherClient) {
  start_service();
  std::filesystem::remove_all(home);
  home = make_home("alice");
  second_home = make_home("boris");
  ASSERT_NO_FATAL_FAILURE(
      sign_in_to_room(client, home, client_env(home), "", LOGIN, PASSWORD, 0, "composer", left_window, left));
  ASSERT_NO_FATAL_FAILURE(sign_in_to_room(second, second_home, client_env(second_home), left_window, "boris",
                                          "boris-pass-2", RIGHT_X, "composer", right_window, right));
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
