/*
 * Checks the sign-in form's rules through the application record, without drawing it. A test fills
 * the form fields, calls submit_sign_in, then compares the outcome, the busy flag and the requests
 * that reached the queue. A queued request sets busy, and while it is set further submits are
 * ignored, so a test that submits twice must clear it in between. The remaining tests cover the
 * card's size, the button's text and what switching forms clears.
 */
#include "app/sign_in_form.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"

namespace {
TEST(SignInForm, CardIsTallerWithTheCodeFieldAndForRegistration) {
  // The code field adds 37 to the half height, so 74 to the card: 267 - 230. Registration has one
  // size, and the code flag makes no difference to it.
  EXPECT_EQ(sign_in_card_half_size(false, false), (CardHalfSize{211, 230}));
  EXPECT_EQ(sign_in_card_half_size(false, true), (CardHalfSize{211, 267}));
  EXPECT_EQ(sign_in_card_half_size(true, false), (CardHalfSize{211, 257}));
  EXPECT_EQ(sign_in_card_half_size(true, true), (CardHalfSize{211, 257}));
}

TEST(SignInForm, ButtonReadsConnectingWhileBusy) {
  EXPECT_STREQ(sign_in_button_label(false, false), "Войти");
  EXPECT_STREQ(sign_in_button_label(false, true), "Зарегистрироваться");
  EXPECT_STREQ(sign_in_button_label(true, false), "Подключаемся…");
  EXPECT_STREQ(sign_in_button_label(true, true), "Подключаемся…");
}

TEST(SignInForm, ShortPasswordShowsTheNoticeAndSendsNothing) {
  ScreenTestApp t;
  AppState& app = *t.app;
  app.sign_in_login = "alice";
  app.sign_in_password = "1234567";
  EXPECT_EQ(submit_sign_in(app), SubmitOutcome::short_password);
  ASSERT_TRUE(app.notice);
  EXPECT_EQ(app.notice->text, "Пароль должен содержать не менее 8 символов");
  EXPECT_FALSE(app.busy);
  EXPECT_TRUE(t.sent().empty());
}

TEST(SignInForm, PasswordLengthCountsCharactersNotBytes) {
  ScreenTestApp t;
  AppState& app = *t.app;
  app.sign_in_password = "пароль12";  // 8 characters, 14 bytes
  EXPECT_EQ(submit_sign_in(app), SubmitOutcome::queued);
  // The accepted submit left busy set; without this reset the next one would be ignored before its
  // password was measured.
  app.busy = false;
  app.sign_in_password = "парол12";  // 7 characters, 12 bytes
  EXPECT_EQ(submit_sign_in(app), SubmitOutcome::short_password);
}

TEST(SignInForm, SubmitQueuesTrimmedTextsAndTheExactPassword) {
  ScreenTestApp t;
  AppState& app = *t.app;
  // U+3000 is a wide space outside ASCII, so trimming has to know Unicode white space. The
  // password's trailing spaces must survive, as they are part of it.
  app.sign_in_login = "\u3000 alice\t ";
  app.sign_in_name = " Алиса ";  // typed before switching back to sign-in
  app.sign_in_password = "secret pass  ";
  EXPECT_EQ(submit_sign_in(app), SubmitOutcome::queued);
  EXPECT_TRUE(app.busy);
  const std::vector<Json> sent = t.sent();
  ASSERT_EQ(sent.size(), 1u);
  // The JSON library sorts object keys, so the whole request can be compared as one string.
  EXPECT_EQ(sent[0].dump(), R"({"login":"alice","name":"Алиса","otp":"","password":"secret pass  ","t":"login"})");
}

TEST(SignInForm, RegistrationSendsRegisterWithTheCode) {
  ScreenTestApp t;
  AppState& app = *t.app;
  app.registering = true;
  app.sign_in_login = "bob";
  app.sign_in_name = "Боб";
  app.sign_in_code = " 123456 ";
  app.sign_in_password = "12345678";
  submit_sign_in(app);
  const std::vector<Json> sent = t.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["t"], "register");
  EXPECT_EQ(sent[0]["otp"], "123456");
  EXPECT_EQ(sent[0]["name"], "Боб");
}

TEST(SignInForm, NothingIsSentWhileBusyOrWhileADialogIsOpen) {
  ScreenTestApp t;
  AppState& app = *t.app;
  app.sign_in_password = "12345678";
  app.dialog_kind = "recover";
  EXPECT_EQ(submit_sign_in(app), SubmitOutcome::ignored);
  app.dialog_kind.clear();
  EXPECT_EQ(submit_sign_in(app), SubmitOutcome::queued);
  // The first submit has set busy, so a second press adds no request.
  EXPECT_EQ(submit_sign_in(app), SubmitOutcome::ignored);
  EXPECT_EQ(t.sent().size(), 1u);
}

TEST(SignInForm, FullQueuePostsNetworkOverloadedAndTheNoticeFreesTheForm) {
  // The queue holds one command and the filler below takes that place, so the submit cannot be
  // queued.
  ScreenTestApp t(1);
  AppState& app = *t.app;
  ASSERT_EQ(try_send_command(app.requests, NetCommand(Json{{"t", "filler"}})), SendError::none);
  app.sign_in_password = "12345678";
  EXPECT_EQ(submit_sign_in(app), SubmitOutcome::queue_failed);
  // busy stays set after the failure; the error goes to the interface queue as an event, which
  // posted_errors reads here.
  EXPECT_TRUE(app.busy);
  EXPECT_EQ(t.posted_errors(), std::vector<std::string>{"Сеть перегружена"});
}

TEST(SignInForm, SwitchingFormsForgetsPasswordAndCodeButKeepsTheLogin) {
  AppState app;
  app.sign_in_login = "alice";
  app.sign_in_name = "Алиса";
  app.sign_in_password = "12345678";
  app.sign_in_code = "654321";
  app.code_field_shown = true;
  flip_sign_in_mode(app);
  EXPECT_TRUE(app.registering);
  flip_sign_in_mode(app);
  EXPECT_FALSE(app.registering);
  EXPECT_EQ(app.sign_in_login, "alice");
  EXPECT_EQ(app.sign_in_name, "Алиса");
  EXPECT_TRUE(app.sign_in_password.empty());
  EXPECT_TRUE(app.sign_in_code.empty());
  EXPECT_FALSE(app.code_field_shown);

  // Showing the field also clears it, so an old code cannot be sent by accident.
  app.sign_in_code = "1";
  toggle_code_field(app);
  EXPECT_TRUE(app.code_field_shown);
  EXPECT_TRUE(app.sign_in_code.empty());
}
}  // namespace
