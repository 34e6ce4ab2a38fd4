/*
 * Checks how the choice of screens and cameras in AppState reaches the VideoFrameStore that the
 * decoders work from. Both hand-over functions find the store through app.events.video_frames. The
 * one for screens also returns who was watched before and drops the frames still waiting.
 */
#include <gtest/gtest.h>

#include <memory>

#include "media/video_frame_store.h"
#include "state/app_state.h"
#include "state/decoder_choice.h"

namespace {
struct Record {
  AppState app;
  std::shared_ptr<VideoFrameStore> store = std::make_shared<VideoFrameStore>();
  // The store is shared, so the tests can read what was written through the app.
  Record() { app.events.video_frames = store; }
};

TEST(DecoderChoice, TheDecodersGetTheWatchedScreensAndDropFramesOfTheOldChoice) {
  Record r;
  r.app.watched_user = 7;
  // Only positive ids are users: 7 with {8, 0, -3} becomes {7, 8}.
  r.app.watched_extras = {8, 0, -3};
  EXPECT_EQ(hand_watched_screens_to_decoders(r.app), 0) << "nothing was watched before";
  EXPECT_EQ(r.store->watched, 7);
  EXPECT_EQ(r.store->shown_screens, (std::vector<std::int64_t>{7, 8})) << "only users, no camera keys";
  const std::uint64_t version = r.store->shown_version;

  // The choice is unchanged here, yet the waiting frame is still dropped; only the version stays.
  r.store->frames[7] = I420Picture{};
  EXPECT_EQ(hand_watched_screens_to_decoders(r.app), 7);
  EXPECT_TRUE(r.store->frames.empty()) << "a frame waiting from before the choice is not shown";
  EXPECT_EQ(r.store->shown_version, version) << "the same lists are not read again by the router";

  r.app.watched_user = 0;
  r.app.watched_extras.clear();
  EXPECT_EQ(hand_watched_screens_to_decoders(r.app), 7);
  EXPECT_TRUE(r.store->shown_screens.empty());
}

TEST(DecoderChoice, TheDecodersGetTheSubscribedCamerasAndTheOneShownLarge) {
  Record r;
  r.app.camera_subscriptions = {4, 9};
  hand_cameras_to_decoders(r.app, 9);
  EXPECT_EQ(r.store->shown_cameras, (std::vector<std::int64_t>{4, 9}));
  EXPECT_EQ(r.store->focused, 9);

  r.app.camera_subscriptions.clear();
  hand_cameras_to_decoders(r.app, 0);
  EXPECT_TRUE(r.store->shown_cameras.empty());
  EXPECT_EQ(r.store->focused, 0);
}

TEST(DecoderChoice, ARecordWithoutAFrameStoreHasNoDecodersToTell) {
  AppState app;
  app.watched_user = 5;
  EXPECT_FALSE(hand_watched_screens_to_decoders(app));
  hand_cameras_to_decoders(app, 5);
}
}  // namespace
