/*
 * Follows picked files from the upload dialog to the send requests that come out of their jobs.
 * The sending rule is checked as a plain function, then the dialog is drawn in a headless frame
 * and clicked where its rows and button appear. Sending moves the picks into transfers and queued
 * media jobs; one test takes those jobs off the queue and runs them against a local server to see
 * the final messages. The fixture starts with the dialog already open, so a test only has to fill
 * the picks before drawing.
 */
#include "chat/composer/upload_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "state/permissions.h"
#include "app/dialog_kinds.h"
#include "dialogs/dialog_layer.h"
#include "app/main_layout_test_app.h"
#include "chat/messages/attachment.h"
#include "net/transfer.h"
#include "net/transfer_test_server.h"
#include "ui/headless_frame.h"

using nlohmann::json;

namespace {

// Room 10 has slow mode on and no moderation right, so the one-file limit applies unless a test
// lifts it.
class UploadDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    app().is_online = true;
    app().current_space = 1;
    app().current_room = 10;
    app().server_state = json{
        {"rooms", json::array({{{"id", 10}, {"name", "общий"}, {"slow", 30}, {"perms", PERM_SEND | PERM_ATTACH}}})}};
    app().model.rebuild(app().server_state);
    app().dialog_kind = "upload";
    app().dialog_data = json{{"reply", 0}, {"room", 10}};
  }
  AppState& app() { return *t_.app; }
  // Empties the request queue: commands of other types are dropped, and a second call returns just
  // what was queued in between.
  std::vector<std::shared_ptr<MediaJob>> jobs() {
    std::vector<std::shared_ptr<MediaJob>> out;
    while (auto command = t_.requests.try_recv())
      if (auto* job = std::get_if<std::shared_ptr<MediaJob>>(&*command)) out.push_back(*job);
    return out;
  }
  // Replaces the current picks. The tests using these entries count the queued jobs but never run
  // them, so the shared path needs no real file behind it.
  void pick(int n) {
    app().uploads.clear();
    for (int i = 0; i < n; ++i) app().uploads.push_back(PickedFile{"file" + std::to_string(i), "/tmp/f", {}, 100});
  }

  ScreenTestApp t_;
};

}  // namespace

// Picked and running files together may reach 5: 3 + 2 is allowed, while 3 + 3 and 1 + 5 must
// wait. Slow mode refuses a second file even with nothing running.
TEST(UploadSizes, SendingWaitsForRunningTransfersAndSlowModeTakesOneFile) {
  struct Case {
    std::size_t files, active;
    bool slow;
    const char* text;
    bool allowed;
  } cases[] = {{3, 3, false, UPLOAD_WAIT_TEXT, false},   {3, 2, false, UPLOAD_ALLOWED_TEXT, true},
               {1, 0, true, UPLOAD_ALLOWED_TEXT, true},  {2, 0, true, UPLOAD_SLOW_MODE_TEXT, false},
               {5, 0, false, UPLOAD_ALLOWED_TEXT, true}, {1, 5, false, UPLOAD_WAIT_TEXT, false}};
  for (const auto& c : cases) {
    UploadRule rule = upload_rule(c.files, c.active, c.slow);
    EXPECT_STREQ(rule.text, c.text) << c.files << "+" << c.active;
    EXPECT_EQ(rule.allowed, c.allowed) << c.files << "+" << c.active;
  }
}

TEST_F(UploadDialog, CaptionGoesWithTheFirstFileOnly) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("kestrune-upload-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  app().uploads.clear();
  for (int i = 0; i < 3; ++i) {
    auto path = dir / ("file" + std::to_string(i));
    // These jobs are run further down and need real files, whose 100 bytes agree with the size
    // given in the pick.
    std::ofstream(path) << std::string(100, 'u');
    app().uploads.push_back(PickedFile{"file" + std::to_string(i), path.string(), {}, 100});
  }
  app().reply_target = json{{"id", 4}};
  send_picked_files(app(), 10, 4, "подпись");
  auto queued = jobs();
  ASSERT_EQ(queued.size(), 3u);
  ASSERT_EQ(app().transfers.size(), 3u);
  EXPECT_EQ(app().transfers[0]->name, "file0");
  EXPECT_FALSE(app().transfers[0]->is_download);
  EXPECT_TRUE(app().uploads.empty());
  EXPECT_EQ(app().dialog_kind, "");
  EXPECT_TRUE(app().reply_target.is_null());

  transfer_test::TransferTestServer server;
  server.on_request([](const transfer_test::RecordedRequest&) {
    return transfer_test::Answer{200, "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcd"};
  });
  // The address and the CA file both come from the test server, so the jobs connect to it.
  MediaJobContext context{{}, server.base_url(), "t", server.ca_file(), nullptr};
  std::vector<std::string> bodies;
  // The jobs run one after another in queue order, which makes the order of the bodies the order
  // of the files.
  for (auto& job : queued) {
    auto outcome = job->run(context);
    // std::get throws on the wrong alternative, so a failed job must end the test before it.
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(outcome));
    auto& send = std::get<nlohmann::json>(outcome);
    EXPECT_EQ(send.value("reply", 0), 4);
    EXPECT_EQ(send.value("room", 0), 10);
    // The "?" default tells a missing body from the empty one expected for the second and third
    // file.
    bodies.push_back(send.value("body", "?"));
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"подпись", "", ""}));
  std::filesystem::remove_all(dir);
}

TEST_F(UploadDialog, SlowModeShowsTheRedRuleUntilAFileIsRemoved) {
  HeadlessFrame ui;
  // Two files break the slow mode rule, and removing one is enough to satisfy it.
  pick(2);
  ui.frame([&] { draw_upload_dialog(app(), 600); });
  EXPECT_TRUE(ui.drew_text("# общий"));
  EXPECT_TRUE(ui.drew_text(UPLOAD_SLOW_MODE_TEXT));
  EXPECT_TRUE(ui.drew_text("100 Б"));
  // The "x" of the first row sits at the right edge of its 29 px row.
  const DrawnText* name = ui.find_text("file0");
  ASSERT_NE(name, nullptr);
  ui.click_at({600 - 14, name->pos.y + 4}, [&] { draw_upload_dialog(app(), 600); });
  ASSERT_EQ(app().uploads.size(), 1u);
  EXPECT_EQ(app().uploads[0].name, "file1");
  ui.frame([&] { draw_upload_dialog(app(), 600); });
  EXPECT_TRUE(ui.drew_text(UPLOAD_ALLOWED_TEXT));
}

TEST_F(UploadDialog, ModeratorsSendSeveralFilesInSlowMode) {
  HeadlessFrame ui;
  // The room keeps its slow mode of 30; the moderation right alone lets three files through.
  app().server_state["rooms"][0]["perms"] = PERM_SEND | PERM_ATTACH | PERM_MODERATE_MESSAGES;
  app().model.rebuild(app().server_state);
  pick(3);
  // A non-zero reply adds the reply note to the room title.
  app().dialog_data["reply"] = 8;
  ui.frame([&] { draw_upload_dialog(app(), 600); });
  EXPECT_TRUE(ui.drew_text(UPLOAD_ALLOWED_TEXT));
  EXPECT_TRUE(ui.drew_text("# общий · в ответ на сообщение"));
}

TEST_F(UploadDialog, RemovingTheLastFileClosesTheDialog) {
  HeadlessFrame ui;
  pick(1);
  ui.frame([&] { draw_upload_dialog(app(), 600); });
  const DrawnText* name = ui.find_text("file0");
  ASSERT_NE(name, nullptr);
  ui.click_at({600 - 14, name->pos.y + 4}, [&] { draw_upload_dialog(app(), 600); });
  EXPECT_EQ(app().dialog_kind, "");
  // Closing this way sends nothing.
  EXPECT_TRUE(jobs().empty());
}

TEST_F(UploadDialog, OfflineTheButtonStaysDisabled) {
  HeadlessFrame ui;
  pick(1);
  // With slow mode off and a single file, the connection is the only thing left that can hold the
  // button back.
  app().server_state["rooms"][0]["slow"] = 0;
  app().model.rebuild(app().server_state);
  app().is_online = false;
  for (int i = 0; i < 3; ++i) ui.frame([&] { draw_upload_dialog(app(), 600); });
  const DrawnText* button = ui.find_text("Отправить файлы");
  ASSERT_NE(button, nullptr);
  ui.click_at({button->pos.x + 4, button->pos.y + 4}, [&] { draw_upload_dialog(app(), 600); });
  EXPECT_EQ(app().dialog_kind, "upload");
  EXPECT_TRUE(jobs().empty());
  // The same click succeeds once online, which proves that the earlier one did hit the button.
  app().is_online = true;
  ui.click_at({button->pos.x + 4, button->pos.y + 4}, [&] { draw_upload_dialog(app(), 600); });
  EXPECT_EQ(app().dialog_kind, "");
  EXPECT_EQ(jobs().size(), 1u);
}

TEST_F(UploadDialog, RegisteredBodyMakesTheDialogDrawable) {
  // A bare state has no dialog bodies; the upload dialog can be drawn only after registration.
  AppState fresh;
  EXPECT_FALSE(has_dialog_body(fresh, "upload"));
  register_dialog_kinds(fresh);
  EXPECT_TRUE(has_dialog_body(fresh, "upload"));
}
