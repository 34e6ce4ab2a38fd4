// Watching streams: what a choice of streams does to the request, the
// textures, the sound and the decoders' frame store; stopping; the extra
// tiles and the stream volume; and the call options dialog.
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "audio/voice_engine.h"
#include "call/call_actions.h"
#include "call/call_controls.h"
#include "call/call_options.h"
#include "call/stream_views.h"
#include "media/video_frame_store.h"
#include "state/actions.h"
#include "video/screen_session.h"
#include "state/dialog_state.h"
#include "ui/headless_frame.h"

// Each test begins as user 1 inside call room 12. A watched choice is one main user plus a list of
// extras; its textures are named "screen" for the main stream and "stream-" plus the user id for
// an extra. The tests change these fields directly, call the code under test, then look at the
// requests, the textures and the frame store.
class StreamViews : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    fakes_of(*app).real_call = make_call_controls();
    handle_server_event(*app, sample_state());
    app->own_uid = 1;
    app->call_room = 12;
    app->current_space = 5;
    app->current_room = 10;
    // Throws away the requests recorded during set-up, so a test counts only its own.
    sent();
  }
  void picture(const std::string& name) {
    I420Picture p;
    p.resize(16, 16);
    app->textures.put_planes(name, p);
  }
  // Gives 0 when no texture has that name. Comparing ids before and after a step shows whether a
  // picture was carried over to a new name or made again.
  std::uint64_t id_of(const std::string& name) {
    const Texture* t = app->textures.find(name);
    return t ? t->id : 0;
  }
  // Takes over everything recorded so far, so requests of other types are dropped as well. A
  // second call sees only what was sent after the first.
  std::vector<Json> sent_of(const std::string& type) {
    std::vector<Json> out;
    for (Json& request : sent())
      if (request.value("t", "") == type) out.push_back(std::move(request));
    return out;
  }
  // stream_volume is a factor, not a percentage: 1.5 stands for 150 %. It is read under the
  // engine's lock.
  float watched_gain() {
    std::lock_guard held(app->voice_engine->lock);
    return app->voice_engine->stream_volume;
  }
  HeadlessFrame ui;
};

TEST_F(StreamViews, ClickingAnExtraTileSwapsItWithTheMainStreamAndItsPictures) {
  app->watched_user = 5;
  app->watched_extras = {7, 9};
  watch_stream(*app);
  picture("screen");
  picture("stream-7");
  picture("stream-9");
  // Remembered before the swap, because afterwards the same ids must be found under other names.
  const auto screen = id_of("screen"), nine = id_of("stream-9");
  sent();
  {
    // Leaves an old frame of user 9 in the store, which the new choice has to clear. The inner
    // block ends the lock before the calls below, which change the same store.
    std::lock_guard held(app->events.video_frames->lock);
    app->events.video_frames->frames[9].resize(16, 16);
  }

  // The second argument is a position in watched_extras, not a user id: 1 picks user 9 from {7,
  // 9}. The old main user 5 takes over that position, giving {7, 5}.
  swap_primary_with_extra(*app, 1);
  // The swap and this call together must send exactly one request.
  app->controls.call->watch_stream(*app);

  auto requests = sent_of("watch");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (Json{{"t", "watch"}, {"user", 9}, {"extras", {7, 5}}}));
  EXPECT_EQ(id_of("stream-5"), screen) << "the old main picture stays as an extra";
  EXPECT_EQ(id_of("screen"), nine) << "the clicked extra's picture is the main one";
  EXPECT_EQ(app->textures.find("stream-9"), nullptr);
  std::lock_guard held(app->events.video_frames->lock);
  EXPECT_EQ(app->events.video_frames->watched, 9) << "the decoders know the new main stream";
  // The main stream comes first, then the extras in their own order.
  EXPECT_EQ(app->events.video_frames->shown_screens, (std::vector<std::int64_t>{9, 7, 5}))
      << "only the watched screens are decoded";
  EXPECT_TRUE(app->events.video_frames->frames.empty()) << "pictures of the old choice are not shown";
}

// User 8 is not among the extras and user 5 does not become one, so the old main picture has no
// new name to move to. It must neither stay as "screen", where it would pass for user 8's picture,
// nor turn up as "stream-5".
TEST_F(StreamViews, ANewMainStreamOutsideTheExtrasDropsTheOldPicture) {
  app->watched_user = 5;
  app->watched_extras = {7};
  watch_stream(*app);
  picture("screen");
  picture("stream-7");
  // A non-zero rate is planted so that the reset can be seen.
  app->watched_fps.fps = 30;
  app->watched_user = 8;
  watch_stream(*app);
  EXPECT_EQ(app->textures.find("screen"), nullptr);
  EXPECT_EQ(app->textures.find("stream-5"), nullptr);
  EXPECT_NE(app->textures.find("stream-7"), nullptr);
  EXPECT_EQ(app->watched_fps.fps, 0u) << "the frame rate is measured anew";
  // The same choice again keeps the measurement and sends the whole selection again.
  app->watched_fps.fps = 30;
  watch_stream(*app);
  EXPECT_EQ(app->watched_fps.fps, 30u);
  // The list has not been emptied since set-up and still holds the earlier choices, so only the
  // last request is compared.
  EXPECT_EQ(sent_of("watch").back(), (Json{{"t", "watch"}, {"user", 8}, {"extras", {7}}}));
}

TEST_F(StreamViews, StoppingTellsTheServiceOnlyInACallAndAlwaysClearsTheState) {
  struct Case {
    std::int64_t call_room;
    bool sends;
  } cases[] = {{12, true}, {0, false}};
  // Call room 0 means no call. Each round fills in the whole watching state again, since the round
  // before has cleared it.
  for (const Case& c : cases) {
    app->call_room = c.call_room;
    app->watched_user = 5;
    app->watched_extras = {7};
    app->popped_out = true;
    picture("screen");
    picture("stream-7");
    {
      std::lock_guard held(app->events.video_frames->lock);
      app->events.video_frames->watched = 5;
      app->events.video_frames->frames[5].resize(16, 16);
    }
    sent();
    stop_watching(*app);
    auto requests = sent_of("watch");
    if (c.sends) {
      ASSERT_EQ(requests.size(), 1u);
      // User 0 means that nothing is watched. The whole object is compared, so an "extras" field
      // in the request would fail here.
      EXPECT_EQ(requests[0], (Json{{"t", "watch"}, {"user", 0}}));
    } else {
      EXPECT_TRUE(requests.empty());
    }
    EXPECT_EQ(app->watched_user, 0);
    EXPECT_TRUE(app->watched_extras.empty());
    EXPECT_FALSE(app->popped_out);
    EXPECT_EQ(app->textures.find("screen"), nullptr);
    EXPECT_EQ(app->textures.find("stream-7"), nullptr);
    // Held until the end of the round, and so released before the next round locks the store
    // again.
    std::lock_guard held(app->events.video_frames->lock);
    EXPECT_EQ(app->events.video_frames->watched, 0);
    EXPECT_TRUE(app->events.video_frames->shown_screens.empty()) << "no screen is decoded any more";
    EXPECT_TRUE(app->events.video_frames->frames.empty());
  }
}

// Three tiles share what the two gaps leave: (400 - 2 * 8) / 3 = 128. A single tile in 800 does
// not fill the row but stops at 186, and no tiles give 0 instead of a division by zero.
TEST_F(StreamViews, ExtraTileWidths) {
  EXPECT_FLOAT_EQ(extra_tile_width(400, 3, 8), 128);
  EXPECT_FLOAT_EQ(extra_tile_width(800, 1, 8), 186);
  EXPECT_FLOAT_EQ(extra_tile_width(800, 0, 8), 0);
}

TEST_F(StreamViews, ExtraTilesShowConnectingPausedAndThePicture) {
  // Users 2 and 3 both share their screens in room 12, and 3 is paused. Neither has a texture yet,
  // so 2 is drawn as connecting and 3 as paused.
  handle_server_event(*app, Json{{"t", "online"},
                                 {"people",
                                  {{{"id", 2}, {"voice", 12}, {"share", true}},
                                   {{"id", 3}, {"voice", 12}, {"share", true}, {"paused", true}},
                                   {{"id", 1}, {"voice", 12}}}}});
  app->watched_user = 4;
  app->watched_extras = {2, 3};
  ui.frame([&] { draw_extra_stream_tiles(*app, 400); });
  EXPECT_TRUE(ui.drew_text("Подключение…"));
  EXPECT_TRUE(ui.drew_text("Пауза"));
  EXPECT_TRUE(ui.drew_text("Аня"));
  picture("stream-2");
  // Only user 2 has a picture now. User 3 still has none, yet no tile says it is connecting, so
  // the pause takes precedence over the missing picture.
  ui.frame([&] { draw_extra_stream_tiles(*app, 400); });
  EXPECT_FALSE(ui.drew_text("Подключение…")) << "the picture is there";

  // A click on the first tile makes Аня the main stream.
  sent();
  // The point lies in the first tile, position 0 of {2, 3}. User 2 becomes the main stream and 4
  // takes its place, giving {4, 3}.
  ui.click_at(ImVec2(30, 40), [&] { draw_extra_stream_tiles(*app, 400); });
  EXPECT_EQ(app->watched_user, 2);
  EXPECT_EQ(app->watched_extras, (std::vector<std::int64_t>{4, 3}));
  EXPECT_EQ(sent_of("watch").size(), 1u);
}

TEST_F(StreamViews, TheVolumeSliderSetsTheStreamGainAtOnce) {
  app->settings["stream_volume"] = 150;
  apply_voice_settings(app->voice_engine, app->settings, false, false);
  EXPECT_FLOAT_EQ(watched_gain(), 1.5f);
  // Dragging the slider to its left end: 0 % in the settings and on the engine.
  ImRect slider;
  // The slider's rectangle is read back after each drawing, so the drag starts from its real place
  // whatever the layout is.
  auto draw = [&] {
    draw_stream_volume_slider(*app);
    slider = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  };
  ui.frame(draw);
  EXPECT_FLOAT_EQ(slider.GetWidth(), 104);
  // The target lies far beyond the left end, so the value must stop at 0 and not go negative. The
  // gain has to follow without another apply_voice_settings call from the test.
  ui.drag(slider.GetCenter(), ImVec2(-200, slider.GetCenter().y), draw);
  EXPECT_EQ(app->settings["stream_volume"], 0);
  EXPECT_FLOAT_EQ(watched_gain(), 0.0f);
}

TEST_F(StreamViews, CallOptionsCloseOutsideACallAndShowTheCameraChoiceOnlyWhenItMatters) {
  app->call_room = 0;
  open_dialog(*app, "call_options", Json::object());
  DialogFrame frame;
  frame.width = 400;
  // Drawing the dialog is enough to close it when there is no call.
  ui.frame([&] { draw_call_options_dialog(*app, frame); });
  EXPECT_TRUE(app->dialog_kind.empty());

  app->call_room = 12;
  open_dialog(*app, "call_options", Json::object());
  ui.frame([&] { draw_call_options_dialog(*app, frame); });
  EXPECT_EQ(app->dialog_kind, "call_options");
  EXPECT_FALSE(ui.drew_text("ПРОСМОТР ЭФИРА")) << "nothing is watched";
  EXPECT_FALSE(camera_choice_shown(*app));
  EXPECT_NE(ui.find_text_containing("Связь 0 мс"), nullptr);

  // A subscribed camera and a hidden one are each enough to show the choice. The first list is
  // emptied before the second is filled, so each condition is tested alone.
  app->camera_subscriptions = {2};
  EXPECT_TRUE(camera_choice_shown(*app));
  app->camera_subscriptions.clear();
  app->hidden_cameras = {3};
  EXPECT_TRUE(camera_choice_shown(*app));

  EXPECT_EQ(call_statistics_line(42, 60, 3, 1), "Связь 42 мс   ·   буфер 60 мс   ·   паузы 3   ·   сбросы 1");
}

TEST_F(StreamViews, StopWatchingInTheCallOptionsReturnsToTheGrid) {
  app->watched_user = 2;
  // The focus is on the watched user's screen tile, which disappears with the stream, so the focus
  // must be cleared too.
  app->call_focus = CallFocus{CALL_TILE_SCREEN, 2};
  open_dialog(*app, "call_options", Json::object());
  DialogFrame frame;
  frame.width = 400;
  sent();
  ui.frame([&] { draw_call_options_dialog(*app, frame); });
  ASSERT_TRUE(ui.drew_text("ПРОСМОТР ЭФИРА"));
  const DrawnText* stop = ui.find_text("Перестать смотреть");
  ASSERT_NE(stop, nullptr);
  // The text position comes from the frame drawn before; the small offset moves the click from the
  // text's corner to its inside.
  ui.click_at(ImVec2(stop->pos.x + 2, stop->pos.y + 4), [&] { draw_call_options_dialog(*app, frame); });
  EXPECT_EQ(app->watched_user, 0);
  EXPECT_FALSE(app->call_focus);
  EXPECT_TRUE(app->dialog_kind.empty());
  auto requests = sent_of("watch");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (Json{{"t", "watch"}, {"user", 0}}));
}

TEST_F(StreamViews, CallOptionsShowTheOwnCameraWithItsNameAndStatus) {
  // Supplies the camera's name and status, so the test needs no real device.
  fakes_of(*app).capture_labels = [](const CaptureSession&) {
    return std::pair<std::string, std::string>("Встроенная камера с очень длинным названием модели 4K",
                                               "720p · 30 к/с");
  };
  app->camera_capture = std::make_shared<CaptureSession>();
  open_dialog(*app, "call_options", Json::object());
  DialogFrame frame;
  frame.width = 400;
  ui.frame([&] { draw_call_options_dialog(*app, frame); });
  EXPECT_TRUE(ui.drew_text("МОЯ КАМЕРА"));
  // 38 characters stay and the ellipsis is added after them. The count is in characters, not
  // bytes: a Cyrillic letter takes two bytes in UTF-8.
  EXPECT_TRUE(ui.drew_text("Встроенная камера с очень длинным назв…")) << "cut to 38 characters";
  EXPECT_TRUE(ui.drew_text("720p · 30 к/с"));
  EXPECT_TRUE(ui.drew_text("Выключить камеру"));
}

// A rate of 0 removes the separator along with the number.
TEST(StreamPictureLine, TheRateIsShownOnlyOnceOneIsMeasured) {
  EXPECT_EQ(stream_picture_line(1920, 1080, 30), "1920 × 1080   ·   30 к/с");
  EXPECT_EQ(stream_picture_line(1920, 1080, 1), "1920 × 1080   ·   1 к/с");
  EXPECT_EQ(stream_picture_line(1920, 1080, 0), "1920 × 1080") << "a still window sends no frames";
}
