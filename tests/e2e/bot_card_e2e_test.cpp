// The demo club's bot on a real desktop: alice types its command in "общий",
// the answer shows with a card of buttons, and a click on a button gets the
// bot's answer to that command.
#include "client_on_desktop.h"

namespace e2e {
namespace {

// Where the messages of the open room are drawn in a narrow window.
constexpr int LIST_LEFT = 320, LIST_TOP = 70;
constexpr float BUTTON_TEXT_SIZE = 13;

class BotCardOnDesktop : public SideBySideClients {
 protected:
  std::size_t bot_messages() {
    std::size_t count = 0;
    service->with_model([&](ServiceModel& model) {
      for (const auto& m : model.messages)
        for (const auto& bot : model.moderation.bots) count += m.uid == bot.uid && !m.deleted;
    });
    return count;
  }
};

}  // namespace

TEST_F(BotCardOnDesktop, ACommandGetsACardWhoseButtonAsksTheBotAgain) {
  start_service();
  std::filesystem::remove_all(home);
  home = make_home("alice");
  ASSERT_NO_FATAL_FAILURE(
      sign_in_to_room(client, home, client_env(home), "", LOGIN, PASSWORD, 0, "bot", left_window, left));
  activate(left_window, home);
  display.click(px(left, 450), py(left, WINDOW_H - 20 - 27));
  ASSERT_TRUE(wait_for_event("focus", "composer", 10s, home)) << "the composer did not take the keyboard";
  display.type("/rules");
  display.xdotool({"key", "Return"});
  ASSERT_TRUE(service->wait_for_requests("send", 1, 10s)) << "the command was not sent";
  EXPECT_EQ(service->requests("send").front().value("body", ""), "/rules");

  const Rgb strong = theme_rgb(ThemeRole::accent_strong);
  const auto button = wait_for_text("bot-01-card", left, LIST_LEFT, LIST_TOP, NARROW_W - 10, WINDOW_H - 90,
                                    FontFamily::bold, BUTTON_TEXT_SIZE, "/help", BRIGHT, strong, 20s);
  ASSERT_TRUE(button) << "the card's first button did not show";
  EXPECT_EQ(bot_messages(), 1u);

  const TextMask mask = render_text_mask(FontFamily::bold, BUTTON_TEXT_SIZE, "/help");
  point_and_click(button->x + mask.width / 2, button->y + mask.height / 2);
  ASSERT_TRUE(service->wait_for_requests("bot_button", 1, 10s)) << "the press did not reach the service";
  const json press = service->requests("bot_button").front();
  EXPECT_EQ(press.value("action", ""), "/help");
  EXPECT_EQ(press.value("room", 0), 10);
  EXPECT_TRUE(service->wait_until([&] { return bot_messages() == 2; }, 10s)) << "the bot did not answer the press";
  display.screenshot("bot-02-answered");
}

}  // namespace e2e
