// When the client draws during a call: the rule that turns the watched state
// (speakers, the call's clock) into frames, and a call view driven as the
// shell drives it, frame by frame, with the real per-frame update.
#include "app/frame_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "app/frame_pacer.h"
#include "app/handoff.h"
#include "app/update.h"
#include "audio/voice_engine.h"
#include "call/call_actions.h"
#include "call/call_layout.h"
#include "call/sample_call.h"
#include "media/video_frame_store.h"
#include "state/voice_rooms.h"
#include "ui/theme_call.h"
#include "ui/frame_fingerprint.h"
#include "ui/headless_frame.h"
#include "ui/repaint.h"

using namespace std::chrono_literals;

TEST(FrameWatch, AFrameIsWantedOnlyWhenTheSpeakersOrTheShownClockChange) {
  struct Case {
    const char* what;
    FrameWatch drawn, now;
    bool wanted;
  };
  const Case cases[] = {
      {"a quiet call, the same second", {{}, 5}, {{}, 5}, false},
      {"the same people go on speaking", {{1, 3}, 5}, {{1, 3}, 5}, false},
      {"someone starts speaking", {{}, 5}, {{2}, 5}, true},
      {"someone stops", {{1, 2}, 5}, {{1}, 5}, true},
      {"another speaker takes the turn", {{2}, 5}, {{3}, 5}, true},
      {"the clock shows the next second", {{}, 5}, {{}, 6}, true},
      {"the call ended", {{}, 5}, {{}, -1}, true},
      {"no call, nothing to watch", {}, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_watch_wants_frame(c.drawn, c.now), c.wanted) << c.what;
}

class WatchedCall : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    join_sample_call(*app);
    app->call_started = fake_now;
  }
  void hear(std::int64_t user) {
    std::lock_guard held(app->voice_engine->lock);
    app->voice_engine->receivers[user].last_loud = MonoClock::now();
  }
};

TEST_F(WatchedCall, TheWatchReadsWhoSpeaksInTheCallAndTheClockOnlyInACall) {
  handle_server_event(*app, Json{{"t", "online"},
                                 {"people", {{{"id", 1}, {"voice", 12}}, {{"id", 2}, {"voice", 12}},
                                             {{"id", 3}, {"voice", 14}}}}});
  EXPECT_EQ(read_frame_watch(*app), (FrameWatch{{}, 0}));
  EXPECT_GT(frame_watch_interval(*app), 0);

  hear(2);
  hear(3);  // heard, but in another room: not a member of this call
  app->voice_engine->output_level = OWN_SPEAKING_LEVEL + 1;
  advance(2500ms);
  EXPECT_EQ(read_frame_watch(*app), (FrameWatch{{1, 2}, 2}));

  app->call_room = 0;
  EXPECT_EQ(read_frame_watch(*app), FrameWatch{});
  EXPECT_LT(frame_watch_interval(*app), 0) << "outside a call nothing is watched";
}

TEST_F(WatchedCall, TheOwnRingHoldsThroughTheDipsBetweenSyllables) {
  handle_server_event(*app, Json{{"t", "online"}, {"people", {{{"id", 1}, {"voice", 12}}}}});
  app->voice_engine->output_level = OWN_SPEAKING_LEVEL + 40;
  EXPECT_EQ(read_frame_watch(*app).speaking, std::vector<std::int64_t>{1});
  app->voice_engine->output_level = 0;  // the dip after a syllable
  // (time since the level was last seen loud, still speaking)
  const std::pair<std::chrono::milliseconds, bool> cases[] = {
      {0ms, true}, {150ms, true}, {279ms, true}, {280ms, false}, {600ms, false}};
  auto since = 0ms;
  for (const auto& [at, speaking] : cases) {
    advance(at - since);
    since = at;
    EXPECT_EQ(read_frame_watch(*app).speaking.size(), speaking ? 1u : 0u) << at.count() << " ms";
  }
  // Loud again: at once.
  app->voice_engine->output_level = OWN_SPEAKING_LEVEL + 1;
  EXPECT_EQ(read_frame_watch(*app).speaking.size(), 1u);
}

namespace {
// Counts the pictures uploaded, as the shell's host marks its frame for presenting.
class CountingTextureHost final : public TextureHost {
 public:
  int uploads = 0;
  Texture create(const std::uint8_t*, int width, int height) override {
    ++uploads;
    return {++last_, width, height};
  }
  void update(Texture& texture, const std::uint8_t*, int width, int height) override {
    ++uploads;
    texture.width = width;
    texture.height = height;
  }
  Texture create_planes(const I420Picture& picture) override {
    ++uploads;
    Texture t{++last_, int(picture.width), int(picture.height)};
    t.u_plane = ++last_;
    t.v_plane = ++last_;
    return t;
  }
  void update_planes(Texture& texture, const I420Picture& picture) override {
    ++uploads;
    texture.width = int(picture.width);
    texture.height = int(picture.height);
  }
  void destroy(const Texture&) override {}

 private:
  std::uint64_t last_ = 0;
};
}  // namespace

// The whole client in a call watching a screen share, each frame drawn by
// the real update, scheduled as the shell schedules it: the pacer, the
// earliest repaint any painter asked for, and the frame watch.
class QuietCallView : public WatchedCall {
 protected:
  void SetUp() override {
    WatchedCall::SetUp();
    host = std::make_shared<CountingTextureHost>();
    app->textures.host = host;
    app->gui.request_repaint_after = [this](double s) { earliest_repaint = std::min(earliest_repaint, s); };
    app->current_space = 5;
    app->current_room = 10;
    handle_server_event(*app, Json{{"t", "online"},
                                   {"people", {{{"id", 1}, {"voice", 12}}, {{"id", 2}, {"voice", 12}, {"share", true}},
                                               {{"id", 3}, {"voice", 12}}}}});
    open_call_view(*app);
    toggle_tile_focus(*app, CALL_TILE_SCREEN, 2);
    sent();
  }
  // A decoded picture of user 2's screen, as the decoder hands it over.
  void picture_arrives() {
    I420Picture picture;
    picture.resize(64, 36);
    std::lock_guard held(app->events.video_frames->lock);
    app->events.video_frames->frames[2] = std::move(picture);
  }
  void frame() {
    ui.begin();
    update_app(*app);
    drawn = read_frame_watch(*app);
    ui.end();
    if (const double after = take_repaint_deadline(); after >= 0) earliest_repaint = std::min(earliest_repaint, after);
    const std::uint64_t fingerprint = draw_data_fingerprint(ImGui::GetDrawData());
    const std::uint64_t layout = layout_fingerprint(*ImGui::GetCurrentContext());
    pacer.end_frame(false, fingerprint != presented || layout != measured);
    presented = fingerprint;
    measured = layout;
    ++frames;
  }
  // Draws every frame the pacer wants; how many it drew.
  int draw_while_wanted() {
    frames = 0;
    earliest_repaint = std::numeric_limits<double>::infinity();
    while (pacer.begin_frame() && frames < 100) frame();
    return frames;
  }
  // What the shell does when a posted repaint (a new picture) arrives.
  void repaint_posted() {
    pacer.event();
    pacer.want(1);
  }

  HeadlessFrame ui;
  std::shared_ptr<CountingTextureHost> host;
  FramePacer pacer;
  FrameWatch drawn;
  std::uint64_t presented = 0, measured = 0;
  double earliest_repaint = std::numeric_limits<double>::infinity();
  int frames = 0;
};

TEST_F(QuietCallView, AStillPictureAndNobodySpeakingAskForNoFramesAndEachNewPictureForOne) {
  picture_arrives();
  repaint_posted();
  ASSERT_GT(draw_while_wanted(), 0);
  ASSERT_NE(app->textures.find("screen"), nullptr) << "the watched picture is shown";
  ASSERT_TRUE(pacer.idle()) << "the view settles";
  // Settled: the next frame anyone asks for is the desk's own time-driven
  // work (the join-link hand-off, the clocks), none of it the call view's.
  EXPECT_GE(earliest_repaint, std::chrono::duration<double>(HANDOFF_INTERVAL).count() - 0.001);
  // Until then every look at the watched state finds what the last frame drew.
  for (auto t = 65ms; t < 1000ms; t += 65ms) {
    advance(65ms);
    EXPECT_FALSE(frame_watch_wants_frame(drawn, read_frame_watch(*app))) << t.count() << " ms";
  }

  // One new picture of the watched stream: one upload, one frame.
  const int uploads = host->uploads;
  picture_arrives();
  repaint_posted();
  EXPECT_EQ(draw_while_wanted(), 1);
  EXPECT_EQ(host->uploads, uploads + 1);
  EXPECT_TRUE(pacer.idle());

  // The clock's next second is a change the user sees.
  advance(100ms);
  EXPECT_TRUE(frame_watch_wants_frame(drawn, read_frame_watch(*app)));
  pacer.want(1);
  EXPECT_LE(draw_while_wanted(), 2);
  EXPECT_FALSE(frame_watch_wants_frame(drawn, read_frame_watch(*app)));

  // Someone starts speaking: the ring shows in the frame the watch asks for.
  hear(3);
  ASSERT_TRUE(frame_watch_wants_frame(drawn, read_frame_watch(*app)));
  pacer.want(1);
  EXPECT_LE(draw_while_wanted(), 2) << "the ring's frame and at most one to see it settle";
  EXPECT_TRUE(ui.has_color_in(TILE_SPEAKING_RING));
  EXPECT_FALSE(frame_watch_wants_frame(drawn, read_frame_watch(*app)));
  EXPECT_EQ(host->uploads, uploads + 1) << "no picture arrived, none was uploaded";
}

TEST_F(QuietCallView, AStillOwnShareUploadsItsPreviewOnceAndAChangedOneAgain) {
  app->screen_capture = opaque_handle<CaptureSession>();
  std::uint8_t shade = 10;
  fakes_of(*app).take_preview_frame = [&](CaptureSession&, bool) {
    return std::optional<RgbaImage>(RgbaImage{16, 9, std::vector<std::uint8_t>(16 * 9 * 4, shade)});
  };
  picture_arrives();  // the watched stream shows a still picture
  repaint_posted();
  draw_while_wanted();
  ASSERT_NE(app->textures.find("self-screen"), nullptr);
  const int uploads = host->uploads;
  const std::uint64_t shown = presented;
  // The share engine offers a preview a few times a second; a still screen
  // gives the same picture each time.
  for (int i = 0; i < 5; ++i) {
    repaint_posted();
    EXPECT_EQ(draw_while_wanted(), 1);
  }
  EXPECT_EQ(host->uploads, uploads) << "the same picture is not uploaded again";
  EXPECT_EQ(presented, shown) << "nor is the frame drawn again";
  shade = 200;
  repaint_posted();
  draw_while_wanted();
  EXPECT_EQ(host->uploads, uploads + 1);
}
