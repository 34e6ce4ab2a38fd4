// The record as the client builds it: the builder `main` uses, on a shell
// without windows and with the network left out. Every control is the
// product's own, so what a control left unwired would lose shows here: the
// own camera and screen tiles that never get their picture, the pause
// control that only resends the voice state.
#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "app/main.h"
#include "app/native_shell.h"
#include "app_fixture.h"
#include "call/call_window.h"
#include "state/hotkey_codes.h"
#include "temp_app_data.h"
#include "ui/theme_call.h"
#include "ui/headless_frame.h"
#include "video/screen_session.h"

namespace {
constexpr ImVec2 CALL_SIZE{1054, 842};

// A share session handle with its shared state and no threads: the test
// plays the capture thread and leaves pictures in the preview slot.
std::shared_ptr<CaptureSession> idle_session(const std::string& name) {
  auto session = std::make_shared<CaptureSession>();
  session->source_name = name;
  session->state = std::make_shared<ScreenSessionState>();
  return session;
}

void leave_preview(CaptureSession& session, std::uint32_t width, std::uint32_t height) {
  PreviewFrame frame;
  frame.width = width;
  frame.height = height;
  frame.rgba.assign(std::size_t(width) * height * 4, 0x80);
  std::lock_guard held(session.state->preview_lock);
  session.state->preview = std::move(frame);
}

class ClientAsMainBuildsIt : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellContext shell;
    shell.texture_host = std::make_shared<HeadlessTextureHost>();
    BuildContext context = client_build_context(shell);
    context.install_fonts = false;
    context.start_network = [this](UiEventSink, SharedVoiceEngine) {
      auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
      requests = std::make_unique<CommandReceiver>(std::move(rx));
      return tx;
    };
    app = build_app(std::move(context));
  }
  void TearDown() override { app.reset(); }

  // Person 1 in voice room 12 with the call view open.
  void join_call() {
    handle_server_event(*app, sample_state());
    app->own_uid = 1;
    app->call_room = 12;
    app->current_space = 5;
    app->current_room = 10;
    handle_server_event(*app, Json{{"t", "online"}, {"people", {{{"id", 1}, {"voice", 12}}, {{"id", 2}, {"voice", 12}}}}});
    app->controls.call->open_call_view(*app);
  }
  void draw_body() { draw_call_window(*app, ImRect(ImVec2(0, 0), CALL_SIZE), painters); }
  void draw() {
    ui.frame([&] { draw_body(); });
  }
  std::vector<Json> voice_states() {
    std::vector<Json> out;
    while (auto command = requests->try_recv())
      if (auto* json = std::get_if<Json>(&*command); json && json->value("t", "") == "voice" && json->contains("paused"))
        out.push_back(*json);
    return out;
  }

  TempAppData data;
  std::unique_ptr<CommandReceiver> requests;
  std::unique_ptr<AppState> app;
  HeadlessFrame ui;
  CallPainters painters;
};
}  // namespace

TEST_F(ClientAsMainBuildsIt, EveryControlIsWired) {
  EXPECT_EQ(missing_controls(app->controls), std::vector<std::string>{});
}

TEST_F(ClientAsMainBuildsIt, OwnCameraAndScreenTilesShowTheirNewestPicture) {
  join_call();
  auto camera = idle_session("Камера");
  auto screen = idle_session("Экран 1");
  app->camera_capture = camera;
  app->screen_capture = screen;
  leave_preview(*camera, 320, 180);
  leave_preview(*screen, 380, 200);
  draw();
  const Texture* own_camera = app->textures.find("self-camera");
  const Texture* own_screen = app->textures.find("self-screen");
  ASSERT_TRUE(own_camera);
  ASSERT_TRUE(own_screen);
  EXPECT_EQ(own_camera->width, 320);
  EXPECT_EQ(own_screen->width, 380);
  EXPECT_FALSE(screen->state->preview_large) << "a tile of the grid gets the small preview";
  EXPECT_TRUE(screen->state->preview_wanted) << "the next picture is asked for";

  // In focus the share's next picture is made large and replaces the small one.
  app->call_focus = CallFocus{CALL_TILE_SCREEN, 1};
  draw();
  EXPECT_TRUE(screen->state->preview_large);
  leave_preview(*screen, 960, 540);
  draw();
  EXPECT_EQ(app->textures.find("self-screen")->width, 960);
}

TEST_F(ClientAsMainBuildsIt, ThePauseControlAndTheHotKeyPauseAndResumeTheOwnShare) {
  join_call();
  auto screen = idle_session("Экран 1");
  app->screen_capture = screen;
  app->call_focus = CallFocus{CALL_TILE_SCREEN, 1};
  draw();
  draw();
  voice_states();
  // The own share's controls: the strip switch, then pause, then the share's options.
  const ImRect pill = ui.bounds_of(CALL_CONTROL_PILL);
  ASSERT_GT(pill.GetWidth(), 0);
  ui.click_at(ImVec2(pill.Min.x + 4 + 34 + 16, pill.Min.y + 18), [&] { draw_body(); });
  EXPECT_TRUE(screen->state->paused);
  auto sent = voice_states();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().value("paused", false), true);

  // Ctrl+Shift+P arrives from the global hot keys as a "hotkey" event.
  handle_local_event(*app, Json{{"t", "hotkey"}, {"id", HOTKEY_PAUSE_SHARE}});
  EXPECT_FALSE(screen->state->paused);
  sent = voice_states();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().value("paused", true), false);
}
