/*
 * Checks how a received media frame is sent on by its kind byte: to the voice engine, to the video
 * router's queue, or nowhere. Frames are built by hand, passed to route_media_frame, and judged by
 * the returned route and by what reaches the queue and the engine's receivers. The later tests
 * cover a full queue and routers that have no video subsystem behind them.
 */
#include <gtest/gtest.h>

#include "net/media_frames.h"
#include "net/session.h"

#include "audio/voice_engine.h"

namespace {
// Lays out a kind byte, the sender in eight little-endian bytes, then a payload counting up from
// 0xA0, so the header is 9 bytes. Converting the sender to unsigned first makes a negative id
// shift cleanly: -1 becomes eight 0xFF bytes.
std::vector<std::uint8_t> frame(std::uint8_t kind, std::int64_t sender, std::size_t payload_bytes) {
  std::vector<std::uint8_t> out{kind};
  auto raw = static_cast<std::uint64_t>(sender);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(raw >> (8 * i)));
  for (std::size_t i = 0; i < payload_bytes; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + i));
  return out;
}
}  // namespace

TEST(MediaFrames, ReceivedFramesGoWhereTheirKindSays) {
  auto [router_tx, router_rx] = make_channel<VideoPacket>(VIDEO_ROUTER_QUEUE_CAPACITY);
  VoiceEngine voice;
  voice.active = true;
  // Matches the sender of the kind 3 frame below, which carries stream audio.
  voice.watched_stream = 7;
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool video_only;
    MediaRoute route;
    std::int64_t video_key;
  };
  const Case cases[] = {
      {frame(1, 7, 1), false, MediaRoute::voice, 0},    // 10 bytes: a 1-byte payload
      {frame(1, 7, 0), false, MediaRoute::dropped, 0},  // 9 bytes
      {frame(3, 7, 4), false, MediaRoute::voice, 0},
      {frame(2, 7, 3), false, MediaRoute::video, 7},
      {frame(4, 7, 3), false, MediaRoute::video, -7},
      {frame(4, -1, 3), false, MediaRoute::dropped, 0},  // would be filed as user 1's camera
      {frame(2, 0, 3), false, MediaRoute::dropped, 0},
      {frame(1, INT64_MIN, 3), false, MediaRoute::dropped, 0},
      {frame(5, 7, 3), false, MediaRoute::dropped, 0},
      {frame(0, 7, 3), false, MediaRoute::dropped, 0},
      {frame(1, 7, 3), true, MediaRoute::dropped, 0},  // no voice on the video connection
      {frame(4, 9, 2), true, MediaRoute::video, -9},
      {{}, false, MediaRoute::dropped, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(route_media_frame(c.bytes, voice_frame_sink(voice), router_tx, c.video_only), c.route);
    if (c.route == MediaRoute::video) {
      // Taking the packet out at once pairs it with its case and keeps the queue from filling up
      // during the loop.
      auto packet = router_rx.try_recv();
      ASSERT_TRUE(packet);
      // Kind 2 keeps the sender as its key and kind 4 negates it, so one user's two videos stay
      // apart. This works only for positive senders: -1 would turn into 1, and INT64_MIN has no
      // positive counterpart.
      EXPECT_EQ(packet->key, c.video_key);
      EXPECT_EQ(packet->payload, std::vector<std::uint8_t>(c.bytes.begin() + 9, c.bytes.end()));
    }
  }
  // Each video packet was already taken out in the loop, so anything left would come from a frame
  // reported as dropped or as voice.
  EXPECT_FALSE(router_rx.try_recv());
  // The receivers are read under the engine's lock. Exactly two entries also show that the refused
  // voice frames created none.
  std::lock_guard held(voice.lock);
  EXPECT_TRUE(voice.receivers.count(7));   // voice under the sender
  EXPECT_TRUE(voice.receivers.count(-7));  // stream audio under the negated sender
  EXPECT_EQ(voice.receivers.size(), 2u);
}

TEST(MediaFrames, AFullRouterQueueDropsTheFrame) {
  auto [router_tx, router_rx] = make_channel<VideoPacket>(VIDEO_ROUTER_QUEUE_CAPACITY);
  for (std::size_t i = 0; i < VIDEO_ROUTER_QUEUE_CAPACITY; ++i)
    EXPECT_EQ(route_media_frame(frame(2, 3, 1), VoiceFrameSink{}, router_tx), MediaRoute::video);
  // Nothing has been received yet, so this frame finds the queue full. It is turned away at once,
  // and the waiting count stays at capacity.
  EXPECT_EQ(route_media_frame(frame(2, 3, 1), VoiceFrameSink{}, router_tx), MediaRoute::dropped);
  EXPECT_EQ(router_rx.waiting(), VIDEO_ROUTER_QUEUE_CAPACITY);
}

TEST(MediaFrames, WithoutAVideoSubsystemVideoIsDropped) {
  // The same frame is accepted by a live queue in the test above, so the drop here comes from the
  // router.
  auto router = spawn_null_video_router(nullptr, nullptr);
  EXPECT_EQ(route_media_frame(frame(2, 3, 1), VoiceFrameSink{}, router), MediaRoute::dropped);
}

TEST(MediaFrames, TheDefaultSessionDropsVideoUntilItsStarterHandsInARouter) {
  SessionConfig config = default_session_config();
  // The default configuration must already supply a spawner, which is checked before it is called
  // on the next line.
  ASSERT_TRUE(config.spawn_video_router);
  auto router = config.spawn_video_router(nullptr, nullptr);
  EXPECT_EQ(route_media_frame(frame(2, 3, 1), VoiceFrameSink{}, router), MediaRoute::dropped);
}
