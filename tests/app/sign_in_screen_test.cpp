// The sign-in screen drawn in real frames: typed texts, Enter and the button.
#include <gtest/gtest.h>

#include "app/main_layout.h"
#include "app/main_layout_test_app.h"
#include "app/sign_in.h"
#include "app/sign_in_form.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

namespace {
// The card's rectangle is looked up by this colour, so it has to equal the fill the window draws
// the card with.
constexpr ImU32 CARD_FILL = rgb(0x191922);

// Each test gets a fresh headless frame and app and draws the whole main window, so the form's
// layout and input are tried in place.
class SignInScreen : public ::testing::Test {
 protected:
  void draw() {
    ui.frame([&] { draw_main_window(*t.app); });
  }
  // The press and the release get a frame each. Calling this twice therefore gives two separate
  // presses, not one key held down.
  void press_enter() {
    ui.key(ImGuiKey_Enter, true);
    draw();
    ui.key(ImGuiKey_Enter, false);
    draw();
  }
  // The submit button is the only fill in the strong accent colour.
  ImVec2 button_centre() {
    // The button is found among the shapes of a drawn frame, so the state set by the test has to
    // be drawn before its bounds are read.
    draw();
    const ImRect box = ui.bounds_of(theme_accent_strong_color());
    return box.GetCenter();
  }

  HeadlessFrame ui;
  ScreenTestApp t;
};

TEST_F(SignInScreen, CardHeightFollowsTheForm) {
  struct Case {
    bool registering;
    bool code;
    float height;
  };
  // One app goes through all the cases, so both flags are set every time. The code row makes the
  // login card 74 taller (460 to 534), while registration stays at 514 although the code flag is
  // set.
  for (const Case c : {Case{false, false, 460}, Case{false, true, 534}, Case{true, true, 514}}) {
    t.app->registering = c.registering;
    t.app->code_field_shown = c.code;
    draw();
    const ImRect card = ui.bounds_of(CARD_FILL);
    // On failure the two flags are printed as digits: "01" is the login form with the code row.
    EXPECT_NEAR(card.GetHeight(), c.height, 1.0) << c.registering << c.code;
    EXPECT_NEAR(card.GetWidth(), 422, 1.0);
    EXPECT_NEAR(card.GetCenter().x, 690, 1.0);
    // The centre stays put while the height changes, so the card grows evenly both ways: 460 spans
    // 191 to 651, 534 spans 154 to 688.
    EXPECT_NEAR(card.GetCenter().y, 421, 1.0);
  }
}

TEST_F(SignInScreen, TypingAndEnterQueuesOneLoginAndASecondEnterNothing) {
  draw();
  // The dark frames of the two fields: the login on top, the password last.
  const ImRect frames = ui.bounds_of(theme_background_color());
  // One field alone would be lower than this. Without both of them, the two clicks below would
  // land in the same field.
  ASSERT_GT(frames.GetHeight(), 60) << frames.Min.x << "," << frames.Min.y << " " << frames.Max.x << ","
                                    << frames.Max.y;
  // The point lies 24 pixels inside the top edge of the joined frames, which is in the login; the
  // same distance from the bottom edge hits the password.
  ui.click_at(ImVec2(frames.GetCenter().x, frames.Min.y + 24), [&] { draw_main_window(*t.app); });
  ui.type_text("  alice  ");
  draw();
  ui.click_at(ImVec2(frames.GetCenter().x, frames.Max.y - 24), [&] { draw_main_window(*t.app); });
  ui.type_text("pass word");
  draw();
  // The state keeps the login as typed, spaces included. They are trimmed only in the request, and
  // the space inside the password is kept there.
  EXPECT_EQ(t.app->sign_in_login, "  alice  ");
  EXPECT_EQ(t.app->sign_in_password, "pass word");

  press_enter();
  EXPECT_TRUE(t.app->busy);
  std::vector<Json> sent = t.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["t"], "login");
  EXPECT_EQ(sent[0]["login"], "alice");
  EXPECT_EQ(sent[0]["password"], "pass word");

  // No answer has come, so the app is still busy and this Enter must queue nothing. The earlier
  // sent() already took the first request out.
  press_enter();
  EXPECT_TRUE(t.sent().empty());
}

TEST_F(SignInScreen, ButtonClickWithAShortPasswordShowsTheNotice) {
  t.app->sign_in_login = "alice";
  t.app->sign_in_password = "short";
  // Five characters are refused before anything is queued: the notice appears and the app does not
  // turn busy, so the user can try again at once.
  ui.click_at(button_centre(), [&] { draw_main_window(*t.app); });
  ASSERT_TRUE(t.app->notice);
  EXPECT_EQ(t.app->notice->text, SHORT_PASSWORD_TEXT);
  EXPECT_TRUE(t.sent().empty());
  EXPECT_FALSE(t.app->busy);
}

TEST_F(SignInScreen, EnterWhileARecoveryDialogIsOpenDoesNotSubmit) {
  t.app->sign_in_password = "12345678";
  t.app->dialog_kind = "recover";
  press_enter();
  EXPECT_TRUE(t.sent().empty());
  EXPECT_FALSE(t.app->busy);
}

TEST_F(SignInScreen, FooterShowsTheVersionNearTheBottom) {
  draw();
  // The footer is the only muted text below the card.
  const ImRect below(ImVec2(0, 421 + 230 + 2), ImVec2(1380, 842));
  // The area starts at 653, two pixels under the card: centre 421 plus half of the 460 height is
  // 651. It ends at the window's lower right corner.
  EXPECT_TRUE(ui.has_color_in(TEXT_MUTED, below));
}
// One app walks through login, login with a code, registration and waiting. The flags add up, so
// the order of the steps matters.
TEST_F(SignInScreen, FormsShowTheirOwnFieldsAndTexts) {
  draw();
  EXPECT_TRUE(ui.drew_text("Войти в Kestrune"));
  EXPECT_TRUE(ui.drew_text("Войти"));
  EXPECT_TRUE(ui.drew_text("Kestrune   /   3.1.0"));
  EXPECT_FALSE(ui.drew_text("Отображаемое имя"));

  t.app->code_field_shown = true;
  draw();
  EXPECT_TRUE(ui.drew_text("Код 2FA или резервный код"));
  EXPECT_TRUE(ui.drew_text("Скрыть код"));

  // Registration ignores the code flag the dispatcher may have left set.
  t.app->registering = true;
  draw();
  EXPECT_TRUE(ui.drew_text("Создать аккаунт"));
  EXPECT_TRUE(ui.drew_text("Отображаемое имя"));
  EXPECT_TRUE(ui.drew_text("Зарегистрироваться"));
  EXPECT_TRUE(ui.drew_text("У меня уже есть аккаунт"));
  EXPECT_FALSE(ui.drew_text("Код 2FA или резервный код"));
  EXPECT_FALSE(ui.drew_text("Забыли пароль?"));

  t.app->busy = true;
  draw();
  EXPECT_TRUE(ui.drew_text("Подключаемся…"));
}

TEST_F(SignInScreen, LinksSwitchTheFormAndOpenRecovery) {
  // Draws first, so that the text is looked up in the form as it is now, then clicks just inside
  // its left edge at half its height. A missing text ends only this lambda; the test goes on after
  // it.
  const auto click_text = [&](const char* text) {
    draw();
    const DrawnText* link = ui.find_text(text);
    ASSERT_NE(link, nullptr) << text;
    ui.click_at(ImVec2(link->pos.x + 4, link->pos.y + link->size / 2), [&] { draw_main_window(*t.app); });
  };
  t.app->sign_in_login = "alice";
  t.app->sign_in_password = "12345678";
  click_text("Создать аккаунт");
  EXPECT_TRUE(t.app->registering);
  // Switching the form drops the password but keeps the login.
  EXPECT_TRUE(t.app->sign_in_password.empty());
  EXPECT_EQ(t.app->sign_in_login, "alice");
  click_text("У меня уже есть аккаунт");
  EXPECT_FALSE(t.app->registering);

  click_text("Код 2FA");
  EXPECT_TRUE(t.app->code_field_shown);
  // The code is filled in so that the check after the recovery link shows it being cleared.
  t.app->sign_in_code = "123456";
  click_text("Забыли пароль?");
  EXPECT_EQ(t.app->dialog_kind, "recover");
  EXPECT_TRUE(t.app->sign_in_code.empty());
}
}  // namespace

namespace {
// Covers lowercase letters, digits and the minus, which is all the typed texts need; anything else
// becomes Space. For example, 'b' is one past ImGuiKey_A.
ImGuiKey key_of(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<ImGuiKey>(ImGuiKey_A + (c - 'a'));
  if (c >= '0' && c <= '9') return static_cast<ImGuiKey>(ImGuiKey_0 + (c - '0'));
  if (c == '-') return ImGuiKey_Minus;
  return ImGuiKey_Space;
}
// What a fast typist's keyboard queues: a press, its character, a release.
void queue_typing(HeadlessFrame& ui, const std::string& text) {
  for (char c : text) {
    ui.key(key_of(c), true);
    ui.type_text(std::string(1, c).c_str());
    ui.key(key_of(c), false);
  }
}
}  // namespace

// A fast typist's burst reaches the client in one go: every character lands
// in the field that held the keyboard when it was typed.
TEST(SignInScreenBurst, KeysTabAndClicksQueuedForOneFrameLandInTheirFields) {
  // The keyboard moves to the password either by Tab or by a click, and both have to split the
  // burst at the same place. Each way starts with a new app, as the texts would otherwise remain.
  enum class Move { tab, click };
  for (const Move move : {Move::tab, Move::click}) {
    HeadlessFrame ui;
    ScreenTestApp t;
    const auto draw = [&] { ui.frame([&] { draw_main_window(*t.app); }); };
    draw();
    const ImRect frames = ui.bounds_of(theme_background_color());
    ui.click_at(ImVec2(frames.GetCenter().x, frames.Min.y + 24), [&] { draw_main_window(*t.app); });
    queue_typing(ui, "boris");
    if (move == Move::tab) {
      ui.key(ImGuiKey_Tab, true);
      ui.key(ImGuiKey_Tab, false);
    } else {
      ui.move_mouse(ImVec2(frames.GetCenter().x, frames.Max.y - 24));
      ui.mouse_button(true);
      ui.mouse_button(false);
    }
    queue_typing(ui, "boris-pass-2");
    // The toolkit spreads the burst over frames, as the shell draws them.
    for (int i = 0; i < 80 && !ui.context()->InputEventsQueue.empty(); ++i) draw();
    // One more frame after the queue has run empty, so that the last events also reach the fields.
    draw();
    EXPECT_EQ(t.app->sign_in_login, "boris") << (move == Move::tab ? "tab" : "click");
    EXPECT_EQ(t.app->sign_in_password, "boris-pass-2") << (move == Move::tab ? "tab" : "click");
  }
}

// The login takes the keyboard as the form shows: typing needs no click first.
TEST_F(SignInScreen, TypingWithoutAClickLandsInTheLogin) {
  // Two frames pass without input, so the form has been shown and the keyboard has settled before
  // the first key is queued.
  draw();
  draw();
  queue_typing(ui, "boris");
  // The limit on frames keeps a queue that never empties from hanging the test.
  for (int i = 0; i < 20 && !ui.context()->InputEventsQueue.empty(); ++i) draw();
  draw();
  EXPECT_EQ(t.app->sign_in_login, "boris");
  EXPECT_TRUE(t.app->sign_in_password.empty());
}
