// The main layout drawn in real frames from a signed-in record.
#include <gtest/gtest.h>

#include "app/main_layout.h"
#include "app/main_layout_test_app.h"
#include "net/transfer.h"
#include "ui/fonts.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

namespace {
using nlohmann::json;

// Window height used by the fixtures. Points near the bottom are written as H minus an offset
// because the user panel hangs from that edge: H - 40 = 802 lies inside the panel, which spans 774
// to 832.
constexpr float H = 842;

// Space 1 is a server and space 2 a conversation, because it has "other". The rooms differ in
// rights: 10 has the low sixteen bits set, 12 has 0x10 alone, and 13 has full rights but is
// deafened by the server. The microphone and sound tests rely on these differences.
json demo_state() {
  return json{
      {"spaces", json::array({{{"id", 1}, {"name", "Гильдия"}}, {{"id", 2}, {"name", ""}, {"other", 7}}})},
      {"rooms",
       json::array({{{"id", 10}, {"gid", 1}, {"name", "общий"}, {"perms", 0xFFFF}},
                    {{"id", 12}, {"gid", 1}, {"name", "Голос"}, {"voice", 1}, {"perms", 0x10}},
                    {{"id", 13}, {"gid", 1}, {"name", "Сцена"}, {"voice", 1}, {"perms", 0xFFFF}, {"server_deaf", 1}}})},
      {"people", json::array({{{"id", 1}, {"name", "Алиса"}}, {{"id", 7}, {"name", "Борис"}}})}};
}

// Fixture that joins a headless frame to a real application record. A test changes fields of
// t.app, draws, then looks at what was drawn, at the record, or at the requests that t.sent()
// returns.
class MainLayoutScreen : public ::testing::Test {
 protected:
  // Signs in as user 1, who is "Алиса" in the demo people. The members are built before this body
  // runs, so t.app is ready here. The model does not follow server_state by itself, so rebuild
  // comes after the assignment, as it must in tests that replace the state.
  explicit MainLayoutScreen(float width = 1380) : ui(HeadlessFrame::Options{ImVec2(width, H)}) {
    AppState& app = *t.app;
    app.own_uid = 1;
    app.is_online = true;
    app.server_state = demo_state();
    app.model.rebuild(app.server_state);
  }
  void draw() {
    ui.frame([&] { draw_main_window(*t.app); });
  }
  void click(ImVec2 at) {
    draw();  // a settled frame first, as the window has before any click
    ui.click_at(at, [&] { draw_main_window(*t.app); });
  }
  void right_click(ImVec2 at) {
    // Move, press and release each get a frame of their own, since ImGui works out hover and
    // clicks when a frame begins; a press and release within one frame could be missed.
    ui.move_mouse(at);
    draw();
    ui.mouse_button(true, ImGuiMouseButton_Right);
    draw();
    ui.mouse_button(false, ImGuiMouseButton_Right);
    draw();
  }
  // The icon drawn with its centre nearest to `at`.
  const DrawnText* icon_near(ImVec2 at) const {
    const DrawnText* best = nullptr;
    float best_distance = 1e9f;
    for (const DrawnText& text : ui.texts()) {
      if (text.family != FontFamily::icons) continue;
      // Adds the horizontal and vertical distances, taking the icon as a square with its top left
      // corner at pos. An icon 12 right of and 5 below the point scores 17 and is accepted.
      const float d = std::abs(text.pos.x + text.size / 2 - at.x) + std::abs(text.pos.y + text.size / 2 - at.y);
      if (d < best_distance) {
        best_distance = d;
        best = &text;
      }
    }
    // Without this limit a missing icon would be answered with some distant one, and the test
    // would read the wrong name.
    return best_distance < 20 ? best : nullptr;
  }

  HeadlessFrame ui;
  ScreenTestApp t;
};

// TEST_F builds its fixture without arguments, so a different window width needs a type of its
// own. This one and the next stand on either side of the limit, one pixel apart.
struct NarrowWindow : MainLayoutScreen {
  NarrowWindow() : MainLayoutScreen(1120) {}
};
struct JustWideEnough : MainLayoutScreen {
  JustWideEnough() : MainLayoutScreen(1121) {}
};

// The member column's fill has a corner at (W - 230, 62).
bool member_column_drawn(const HeadlessFrame& ui, float width) {
  // Looks in a box one pixel wide around that corner. At width 1121 the corner is at x = 891, so
  // the box runs from 890.5 to 891.5.
  return ui.has_color_in(theme_color(ThemeRole::panel),
                         ImRect(ImVec2(width - 230.5f, 61.5f), ImVec2(width - 229.5f, 62.5f)));
}

TEST_F(NarrowWindow, MemberColumnHidesAt1120) {
  t.app->current_space = 1;
  draw();
  EXPECT_FALSE(member_column_drawn(ui, 1120));
  // The width hides the column without touching the user's choice, so the column can return when
  // the window grows.
  EXPECT_TRUE(t.app->member_list_shown);
}

TEST_F(JustWideEnough, MemberColumnShowsAt1121ButNotInAConversation) {
  t.app->current_space = 1;
  draw();
  EXPECT_TRUE(member_column_drawn(ui, 1121));
  // Same window and same list setting: changing to the conversation alone removes the column.
  t.app->current_space = 2;
  draw();
  EXPECT_FALSE(member_column_drawn(ui, 1121));
}

TEST_F(MainLayoutScreen, WaitingForTheFirstStateShowsOnlyASpinner) {
  // The fixture has already filled both the state and the model, so the model must be rebuilt from
  // null as well. With own_uid still set, this is the waiting screen and not the sign-in form.
  t.app->server_state = nullptr;
  t.app->model.rebuild(t.app->server_state);
  draw();
  EXPECT_TRUE(ui.texts().empty());
  EXPECT_FALSE(ui.has_color_in(theme_color(ThemeRole::panel)));
}

TEST_F(MainLayoutScreen, SideBarTitleNamesTheSpaceOrMessages) {
  draw();
  EXPECT_TRUE(ui.drew_text("Сообщения"));
  EXPECT_TRUE(ui.drew_text("Друзья"));
  t.app->current_space = 1;
  draw();
  const DrawnText* title = ui.find_text("Гильдия");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->family, FontFamily::bold);
  // The title starts 8 right of the side bar content, whose left edge is 86.
  EXPECT_NEAR(title->pos.x, 94, 0.5);
  EXPECT_TRUE(ui.drew_text("Нет доступных текстовых каналов"));
}

TEST_F(MainLayoutScreen, HeaderButtonsOpenTheirDialogs) {
  // The centre of the search button, which spans 244 to 278 across and 13 to 47 down. The next
  // point, 297, is the centre of the button beside it.
  click(ImVec2(261, 30));
  EXPECT_EQ(t.app->dialog_kind, "quick");
  // Cleared after each check so that the next click starts with no dialog open.
  t.app->dialog_kind.clear();
  click(ImVec2(297, 30));  // add a friend on the friends home
  EXPECT_EQ(t.app->dialog_kind, "friend");
  t.app->dialog_kind.clear();
  // With a server selected, the header left of the two buttons becomes clickable and its dialog
  // receives the server's name.
  t.app->current_space = 1;
  click(ImVec2(150, 30));  // the server header
  EXPECT_EQ(t.app->dialog_kind, "space");
  EXPECT_EQ(t.app->dialog_data.value("name", ""), "Гильдия");
}

TEST_F(MainLayoutScreen, UserPanelOpensTheProfileAndRightClickTheStatus) {
  draw();
  EXPECT_TRUE(ui.drew_text("Алиса"));
  EXPECT_TRUE(ui.drew_text("В сети"));
  click(ImVec2(150, H - 40));
  EXPECT_EQ(t.app->dialog_kind, "profile");
  EXPECT_EQ(t.app->dialog_data.value("name", ""), "Алиса");
  t.app->dialog_kind.clear();
  right_click(ImVec2(150, H - 40));
  EXPECT_EQ(t.app->dialog_kind, "availability");
}

TEST_F(MainLayoutScreen, OfflineStatusReadsNoConnection) {
  t.app->is_online = false;
  draw();
  const DrawnText* status = ui.find_text("Нет связи");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->color, COLOR_RED);
}

TEST_F(MainLayoutScreen, MicrophoneTogglesFreelyOutsideACallAndSendsNothing) {
  // The centre of the button: (214 + 245) / 2 = 229.5 across, and 842 - 68 + 30 = 804, midway
  // between 788 and 820.
  const ImVec2 mic(229.5f, H - 68 + 30);
  click(mic);
  EXPECT_TRUE(t.app->muted);
  EXPECT_TRUE(t.sent().empty());
  // The click may be handled after the icon has been drawn in that frame, so one more frame is
  // needed to see the new icon.
  draw();
  const DrawnText* icon = icon_near(mic);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->text, "mic-off");
}

TEST_F(MainLayoutScreen, MicrophoneWithoutTheSpeakRightShowsTheNotice) {
  t.app->call_room = 12;  // rights 0x10: connect, no speak
  click(ImVec2(229.5f, H - 68 + 30));
  EXPECT_FALSE(t.app->muted);
  // notice is an optional; ASSERT ends the test here if it is empty, before the next line reads
  // through it.
  ASSERT_TRUE(t.app->notice);
  EXPECT_EQ(t.app->notice->text, "Микрофон ограничен правами канала");
  EXPECT_TRUE(t.sent().empty());
}

TEST_F(MainLayoutScreen, DeafenedShowsTheMutedMicrophoneAndSoundRefusedByAModerator) {
  // Only deafened is set, not muted, yet the microphone icon must be the crossed one.
  t.app->deafened = true;
  draw();
  const DrawnText* mic = icon_near(ImVec2(229.5f, H - 68 + 30));
  ASSERT_NE(mic, nullptr);
  EXPECT_EQ(mic->text, "mic-off");

  t.app->deafened = false;
  // Room 13 carries "server_deaf", so a click on the sound button must leave deafened as it was
  // and explain why. The earlier reset matters: a toggle from false would show as true.
  t.app->call_room = 13;
  click(ImVec2(262.5f, H - 68 + 30));
  EXPECT_FALSE(t.app->deafened);
  ASSERT_TRUE(t.app->notice);
  EXPECT_EQ(t.app->notice->text, "Звук отключён модератором");
}

TEST_F(MainLayoutScreen, CallStripShowsLatencyAndHangingUpLeavesVoice) {
  t.app->call_room = 10;
  t.app->last_pong_ms = 12000;
  draw();
  EXPECT_TRUE(ui.drew_text("В звонке  ·  9999 мс"));
  EXPECT_TRUE(ui.drew_text("общий"));
  // The vertical middle of the call strip, 842 - 138 + 29 = 733, at the right end of the side bar
  // where the hang-up button sits.
  click(ImVec2(296, H - 138 + 29));
  EXPECT_EQ(t.app->call_room, 0);
  const std::vector<Json> sent = t.sent();
  ASSERT_FALSE(sent.empty());
  // Takes the last request, so others queued before it do not disturb the check. The default of -1
  // makes a missing "room" fail instead of passing as 0, the value that means leaving.
  EXPECT_EQ(sent.back().value("t", ""), "voice");
  EXPECT_EQ(sent.back().value("room", -1), 0);
}

TEST_F(MainLayoutScreen, WelcomeCardGreetsAUserWithoutSpaces) {
  // Changing the JSON is not enough: the card depends on the model, so both this change and the
  // return to the demo state are followed by a rebuild.
  t.app->server_state["spaces"] = json::array();
  t.app->model.rebuild(t.app->server_state);
  draw();
  EXPECT_TRUE(ui.drew_text("Привет, Алиса!"));
  EXPECT_TRUE(ui.drew_text("Добавить сервер"));
  t.app->server_state = demo_state();
  t.app->model.rebuild(t.app->server_state);
  draw();
  EXPECT_FALSE(ui.drew_text("Добавить сервер"));
}

TEST_F(MainLayoutScreen, NoticeAndBannerWindowsDrawTheirTextsAndFrames) {
  // The notice is stamped with the record's own clock, which stands still unless a test moves it,
  // so by that clock it does not age between the two frames.
  t.app->notice = Notice{"Проверка связи", t.now};
  // Windows that size themselves show from their second frame.
  for (int i = 0; i < 2; ++i) {
    ui.frame([&] {
      draw_main_window(*t.app);
      show_notice_window(*t.app);
      show_reconnecting_banner();
    });
  }
  const DrawnText* notice = ui.find_text("Проверка связи");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->color, TEXT_BRIGHT);
  EXPECT_TRUE(ui.has_color_in(rgb(0x653747)));
}

TEST_F(MainLayoutScreen, ClosingTheUploadDialogForgetsThePicks) {
  std::vector<PickedFile> picks(2);
  clear_upload_picks(picks);
  EXPECT_TRUE(picks.empty());
}
TEST_F(MainLayoutScreen, TransfersPanelShowsEachTransfersProgressAndCancels) {
  // The test keeps its own shared pointers, so it can still ask each job whether it was cancelled
  // after the click, whatever happens to the list.
  auto upload = std::make_shared<TransferJob>();
  upload->name = "отчёт-за-первый-квартал-2026.pdf";
  upload->room = 10;
  upload->size = 2048;
  upload->done = 1024;
  auto download = std::make_shared<TransferJob>();
  download->name = "фото.png";
  download->is_download = true;
  download->size = 300;
  download->done = 900;  // more than announced: the bar stops at the end
  t.app->transfers = {upload, download};
  const auto frame = [&] {
    draw_main_window(*t.app);
    show_transfers_window(*t.app);
  };
  for (int i = 0; i < 2; ++i) ui.frame(frame);
  // The name is cut after 20 characters, not bytes; Cyrillic letters take two bytes each in UTF-8,
  // so a cut by bytes would come far earlier.
  EXPECT_TRUE(ui.drew_text("отчёт-за-первый-квар…"));
  EXPECT_TRUE(ui.drew_text("50 %"));
  // 2048 bytes are 2.0 КиБ, and 1024 of 2048 gives the 50 % above. The channel name is looked up
  // from room 10; the download has no room set, so nothing follows its "# ".
  EXPECT_TRUE(ui.drew_text("Отправка · 2.0 КиБ · # общий"));
  EXPECT_TRUE(ui.drew_text("100 %"));
  EXPECT_TRUE(ui.drew_text("Сохранение · 300 Б · # "));

  // The first row's cancel button sits at the top right of the panel.
  const DrawnText* cross = nullptr;
  // Keeps the first cross in drawing order, which belongs to the upload because it is first in the
  // list.
  for (const DrawnText& text : ui.texts())
    if (text.family == FontFamily::icons && text.text == "x" && cross == nullptr) cross = &text;
  ASSERT_NE(cross, nullptr);
  ui.click_at(ImVec2(cross->pos.x + cross->size / 2, cross->pos.y + cross->size / 2), frame);
  // Checking both jobs shows that the button acts on its own row.
  EXPECT_TRUE(upload->cancelled());
  EXPECT_FALSE(download->cancelled());
}
}  // namespace
