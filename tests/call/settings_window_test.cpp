/*
 * Drives the settings window through its layout helper, its navigation and its pages, mostly by
 * clicking drawn texts and then reading the app state and the queued requests. The dialog data
 * holds the current page and the last noise measurement, while the settings hold what the cards
 * change. A click is found in the frame drawn before it, and its effect on the content is checked
 * after one more frame. The microphone test runs on fake streams and a clock that the tests
 * advance by hand.
 */
#include "call/settings_window.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/audio_wiring.h"
#include "audio/calibration.h"
#include "call/mic_test.h"
#include "call/voice_settings_cards.h"
#include "ui/headless_frame.h"
#include "state/dialog_state.h"
#include "ui/theme.h"

using nlohmann::json;

TEST(SettingsWindowLayout, WidthAndHeightPickTheNavigationAndTheTabRows) {
  struct Case {
    float w, h;
    float nav, margin, row_h, first_row;
    bool logo;
  };
  // The rows sit on both sides of each switch: the navigation widens from 216 to 246 px at a width
  // of 916, and the tab rows grow from 38 to 42 px at a height of 630. The logo is still shown at
  // 510 and gone at 500.
  const Case cases[] = {
      {915, 720, 216, 23, 42, 105, true}, {916, 720, 246, 32, 42, 105, true}, {988, 630, 246, 32, 42, 105, true},
      {988, 629, 246, 32, 38, 95, true},  {988, 510, 246, 32, 38, 95, true},  {988, 500, 246, 32, 38, 95, false},
      {900, 400, 216, 23, 38, 95, false},
  };
  for (const Case& c : cases) {
    const SettingsLayout l = settings_layout(c.w, c.h);
    EXPECT_EQ(l.nav_width, c.nav) << c.w;
    EXPECT_EQ(l.margin, c.margin) << c.w;
    EXPECT_EQ(l.row_height, c.row_h) << c.h;
    EXPECT_EQ(l.row_top[0], c.first_row) << c.h;
    EXPECT_EQ(l.logo_shown, c.logo) << c.h;
    // The logo line stays clear of the last tab whenever it is shown.
    if (l.logo_shown) {
      EXPECT_GT(c.h - 35, l.row_top.back() + l.row_height + 20);
    }
  }
  // Section gaps: 18 px before the heading, 27 px after it (8 and 27 when compact).
  const SettingsLayout normal = settings_layout(988, 720);
  // Row 1 opens the first headed section, so its top is the end of row 0, a 3 px gap, and the
  // heading's 18 and 27 px: 195 in all.
  EXPECT_EQ(normal.row_top[1], 105 + 42 + 3 + 18 + 27);
  EXPECT_EQ(normal.heading_centre[0], 105 + 42 + 3 + 18 + 11);
  const SettingsLayout compact = settings_layout(988, 600);
  // Row 4 opens the second headed section; in the compact layout it starts 76 px below row 3.
  EXPECT_EQ(compact.row_top[4], compact.row_top[3] + 38 + 3 + 8 + 27);
}

TEST(SettingsWindowLayout, PageComesFromTheDialogDataAndAnUnknownPageShowsTheFirstTitle) {
  struct Case {
    const char* data;
    std::int64_t page;
    const char* title;
  };
  // An integer that names no page, such as 7 or -1, is returned unchanged, and the title alone
  // falls back to the first. A string, a fraction or an integer beyond the signed 64-bit range is
  // replaced by page 0.
  const Case cases[] = {
      {R"({})", 0, "Голос и звук"},
      {R"({"page": 3})", 3, "Моя учётная запись"},
      {R"({"page": 6})", 6, "Игровой оверлей"},
      {R"({"page": 7})", 7, "Голос и звук"},
      {R"({"page": -1})", -1, "Голос и звук"},
      {R"({"page": "2"})", 0, "Голос и звук"},
      {R"({"page": 2.0})", 0, "Голос и звук"},
      {R"({"page": 18446744073709551615})", 0, "Голос и звук"},
  };
  for (const Case& c : cases) {
    const std::int64_t page = settings_page(json::parse(c.data));
    EXPECT_EQ(page, c.page) << c.data;
    // Titles are C strings, so they are compared by content and not by pointer.
    EXPECT_STREQ(settings_page_title(page), c.title) << c.data;
  }
}

// Opens the settings dialog on an app whose microphone test never touches a device. The tests draw
// at one fixed size, so positions found in one frame hold in the next.
class SettingsWindowTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Succeeds with empty streams and no error text, which is enough for the app to count the test
    // as running.
    fakes_of(*app).start_mic_test = [this](AppState&, SharedVoiceEngine) {
      ++tests_started;
      return VoiceStart{std::make_shared<CallStreams>(), ""};
    };
    // Empty dialog data means page 0, the one with the microphone test.
    open_dialog(*app, "settings", Json::object());
  }
  void draw() { draw_settings_window(*app, 988, 720); }
  // Looks in the last drawn frame, so the caller must have drawn one in which the text is visible.
  // A failed ASSERT leaves this helper and not the test that called it.
  void click_text(HeadlessFrame& ui, const char* text) {
    const DrawnText* found = ui.find_text(text);
    ASSERT_NE(found, nullptr) << text;
    ui.click_at(ImVec2(found->pos.x + 4, found->pos.y + 4), [&] { draw(); });
  }
  // The voice requests queued since the last look.
  std::vector<Json> voice_requests() {
    std::vector<Json> out;
    // Taking the requests empties the queue, so those of other kinds are discarded here too.
    for (Json& request : sent())
      if (request.value("t", "") == "voice") out.push_back(std::move(request));
    return out;
  }
  int tests_started = 0;
};

TEST_F(SettingsWindowTest, TabsChooseThePageAfterTheFrameAndTheThemeTileRecolours) {
  HeadlessFrame ui;
  ui.frame([&] { draw(); });
  for (const auto& tab : SETTINGS_TABS) EXPECT_TRUE(ui.drew_text(tab.label)) << tab.label;
  for (const char* text : {"ОБЩЕНИЕ", "ПРИЛОЖЕНИЕ", "Kestrune  3.1.0", "Микрофон", "Наушники и динамики",
                           "Проверка микрофона", "Режим ввода"})
    EXPECT_TRUE(ui.drew_text(text)) << text;

  int refreshed = 0;
  fakes_of(*app).list_monitors = [&](AppState&) { ++refreshed; };
  click_text(ui, "Внешний вид");
  EXPECT_EQ(app->dialog_data["page"], json(2));
  // The click stores the page; this frame draws its content.
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Тема приложения"));
  for (const char* name : THEME_NAMES) EXPECT_TRUE(ui.drew_text(name)) << name;
  click_text(ui, "Сакура");
  EXPECT_EQ(app->settings["theme"], json(2));
  // Opening another page must not read the monitors.
  EXPECT_EQ(refreshed, 0);

  click_text(ui, "Игровой оверлей");
  EXPECT_EQ(app->dialog_data["page"], json(6));
  EXPECT_EQ(refreshed, 1) << "the monitors are read once, on the frame of the change";
  ui.frame([&] { draw(); });
  EXPECT_EQ(refreshed, 1);
}

TEST_F(SettingsWindowTest, CloseButtonEmptiesTheDialogKind) {
  HeadlessFrame ui;
  ui.frame([&] { draw(); });
  // The round button sits at (r - 33, 23)..(r + 3, 59) with r = 988 - 32.
  ui.click_at({988 - 32 - 15, 41}, [&] { draw(); });
  // An empty kind means that no dialog is open.
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(SettingsWindowTest, MicTestPausesTheCallsVoiceAndLeavingThePageRestoresIt) {
  app->call_room = 12;
  // The user is muted but not deafened, so the restored state, mute alone, can be told from the
  // test's own, mute and deaf together.
  app->muted = true;
  HeadlessFrame ui;
  ui.frame([&] { draw(); });
  click_text(ui, "Начать проверку");
  ASSERT_TRUE(mic_test_running(*app));
  std::vector<Json> voice = voice_requests();
  ASSERT_EQ(voice.size(), 1u);
  EXPECT_EQ(voice[0]["mute"], true);
  EXPECT_EQ(voice[0]["deaf"], true);
  EXPECT_EQ(voice[0]["room"], 12);
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Закончить проверку · 30 с"));
  EXPECT_TRUE(ui.drew_text("Локальная проверка"));
  advance(std::chrono::milliseconds(12500));
  ui.frame([&] { draw(); });
  // 30 - 12.5 leaves 17.5 s, which is shown as 18 and not cut to 17.
  EXPECT_TRUE(ui.drew_text("Закончить проверку · 18 с"));

  // Another page ends the test at once and publishes the real state again.
  click_text(ui, "Качество связи");
  // The tab click changes the page; the checks below hold once a frame has been drawn with the new
  // one.
  ui.frame([&] { draw(); });
  EXPECT_FALSE(mic_test_running(*app));
  voice = voice_requests();
  // Exactly one request since the last look: the test did not publish its state again while it
  // ran.
  ASSERT_EQ(voice.size(), 1u);
  EXPECT_EQ(voice[0]["mute"], true);
  EXPECT_EQ(voice[0]["deaf"], false);
}

TEST_F(SettingsWindowTest, MicTestOutsideACallQueuesNothingAndAFailedStartLeavesANotice) {
  HeadlessFrame ui;
  ui.frame([&] { draw(); });
  click_text(ui, "Начать проверку");
  EXPECT_TRUE(mic_test_running(*app));
  EXPECT_TRUE(voice_requests().empty());
  ui.frame([&] { draw(); });
  // The clock has not moved since the start, so the label still says 30 s.
  click_text(ui, "Закончить проверку · 30 с");
  EXPECT_FALSE(mic_test_running(*app));
  EXPECT_TRUE(voice_requests().empty());

  // Null streams mean failure, and the text beside them is what the notice must repeat.
  fakes_of(*app).start_mic_test = [](AppState&, SharedVoiceEngine) { return VoiceStart{nullptr, "Микрофон не найден"}; };
  ui.frame([&] { draw(); });
  click_text(ui, "Начать проверку");
  EXPECT_FALSE(mic_test_running(*app));
  ASSERT_TRUE(app->notice);
  EXPECT_EQ(app->notice->text, "Микрофон не найден");
}

TEST_F(SettingsWindowTest, NoiseMeasurementWritesTheGateAndItsMessageThenOffersItAgain) {
  // Differs from the measured 10, so the write can be seen.
  app->settings["gate"] = 4;
  HeadlessFrame ui;
  ui.frame([&] { draw(); });
  EXPECT_FALSE(ui.drew_text("Подобрать порог по 3 с тишины")) << "only during a test";
  click_text(ui, "Начать проверку");
  ui.frame([&] { draw(); });
  click_text(ui, "Подобрать порог по 3 с тишины");
  // Null while measuring, so no earlier message is shown next to the new measurement.
  EXPECT_TRUE(app->dialog_data["measured"].is_null());
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Сохраняйте тишину. Измеряем фоновый шум…"));
  // Feeds the engine a full set of levels, as the audio side would during three seconds of
  // silence; the next frame finds the measurement complete. The engine is there because the
  // microphone test is still running.
  for (std::size_t i = 0; i < CALIBRATION_FRAMES; ++i) record_calibration_level(*app->mic_test_engine, 0.004f);
  ui.frame([&] { draw(); });
  EXPECT_EQ(app->settings["gate"], json(10));
  EXPECT_EQ(app->dialog_data["measured"], measured_gate_message(10));
  EXPECT_FALSE(ui.drew_text("Подобрать порог по 3 с тишины")) << "the frame that takes the result shows neither";
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text(measured_gate_message(10)));
  EXPECT_TRUE(ui.drew_text("Подобрать порог по 3 с тишины"));

  // A loud room keeps the gate.
  click_text(ui, "Подобрать порог по 3 с тишины");
  for (std::size_t i = 0; i < CALIBRATION_FRAMES; ++i) record_calibration_level(*app->mic_test_engine, 0.3f);
  ui.frame([&] { draw(); });
  // The gate keeps the 10 from the first measurement; a failed one changes the message alone.
  EXPECT_EQ(app->settings["gate"], json(10));
  EXPECT_EQ(app->dialog_data["measured"], MEASUREMENT_FAILED_TEXT);
}

TEST_F(SettingsWindowTest, CardsFollowTheirSwitchesInTheSameFrame) {
  HeadlessFrame ui;
  // Input mode: the key list appears with push-to-talk; a stored 9 shows the last key.
  app->settings["ptt"] = true;
  app->settings["ptt_key"] = 9;
  ui.frame([&] { draw(); });
  EXPECT_EQ(ptt_key_row(app->settings), 6u);
  // The chooser shows row 6, the last, but drawing it must not replace the stored 9.
  EXPECT_EQ(app->settings["ptt_key"], 9);

  // Sets the page directly, without going through the navigation.
  app->dialog_data["page"] = 5;
  ui.frame([&] { draw(); });
  // The option to show name and text depends on desktop notifications, which are still off here.
  EXPECT_FALSE(ui.drew_text("Показывать имя и текст в уведомлении"));
  EXPECT_FALSE(ui.find_text_containing("Windows"));
  click_text(ui, "Уведомления на рабочем столе при свёрнутом клиенте");
  EXPECT_EQ(app->settings["desktop"], true);
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Показывать имя и текст в уведомлении"));

  app->dialog_data["page"] = 4;
  ui.frame([&] { draw(); });
  // The connection figures need a call; with no room there is nothing to report.
  EXPECT_FALSE(ui.find_text_containing("Сеть "));
  app->call_room = 12;
  app->last_pong_ms = 37;
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Сеть 37 мс   ·   буфер 0 мс   ·   паузы 0   ·   сбросы 0"));

  app->dialog_data["page"] = 1;
  // A gate of 0 never closes, which the card says in words.
  app->settings["gate"] = 0;
  ui.frame([&] { draw(); });
  EXPECT_TRUE(ui.drew_text("Микрофон открыт постоянно."));
  EXPECT_TRUE(ui.drew_text("Сила подавления"));
  click_text(ui, "Нейросетевое шумоподавление");
  // The strength control was visible before the click, so suppression counted as on and the click
  // turns it off.
  EXPECT_EQ(app->settings["noise"], false);
  ui.frame([&] { draw(); });
  EXPECT_FALSE(ui.drew_text("Сила подавления"));
}

TEST(VoiceSettingsCards, StoredKeyAndDeviceValuesMapToWhatTheControlsShow) {
  // Integers are clamped to the rows 0 to 6, so 9 gives 6 and -3 gives 0. A fraction or a string
  // is not converted and gives 0: "5" does not select row 5.
  for (auto [text, row] :
       {std::pair{R"({})", 0}, std::pair{R"({"ptt_key": 9})", 6}, std::pair{R"({"ptt_key": -3})", 0},
        std::pair{R"({"ptt_key": 3})", 3}, std::pair{R"({"ptt_key": 3.5})", 0}, std::pair{R"({"ptt_key": "5"})", 0}})
    EXPECT_EQ(ptt_key_row(json::parse(text)), static_cast<std::size_t>(row)) << text;
  // A value that is not a string shows the default label, while a stored device name is shown as
  // it is.
  for (auto [text, shown] :
       {std::pair{R"({})", "По умолчанию"}, std::pair{R"({"input": ""})", "По умолчанию"},
        std::pair{R"({"input": 7})", "По умолчанию"}, std::pair{R"({"input": "USB Mic"})", "USB Mic"}})
    EXPECT_EQ(device_button_text(json::parse(text), "input"), shown) << text;
}

TEST_F(SettingsWindowTest, LogOutLeavesTheCallQueuesTheRequestAndCloses) {
  app->call_room = 12;
  app->dialog_data["page"] = 3;
  HeadlessFrame ui;
  ui.frame([&] { draw(); });
  for (const char* text : {"Изменить профиль", "Мой статус", "Сменить пароль", "Выйти из аккаунта"})
    EXPECT_TRUE(ui.drew_text(text)) << text;
  click_text(ui, "Выйти из аккаунта");
  EXPECT_TRUE(app->dialog_kind.empty());
  EXPECT_EQ(app->call_room, 0);
  bool logout = false;
  // Leaving the call may queue requests too, so the logout is searched for among them and not
  // expected at a fixed place.
  for (const Json& request : sent()) logout |= request.value("t", "") == "logout";
  EXPECT_TRUE(logout);
}
