// The receiving side of video: real H.264 streams of two senders through
// their decoders with loss and reordering, the router's table of decoders,
// the small-picture rules and the shrinking of pictures shown small.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "video/share_encoder.h"
#include "video/video_chunk.h"
#include "video/video_router.h"

namespace {
using namespace std::chrono_literals;

// A moving picture: a gradient with a bright square that travels; `seed`
// tells two senders' pictures apart.
std::vector<std::uint8_t> moving_picture(std::uint32_t w, std::uint32_t h, int step, int seed) {
  std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &bgra[(std::size_t(y) * w + x) * 4];
      const std::uint32_t left = std::uint32_t(step * 9) % w;
      const bool square = x >= left && x < left + 40 && y >= 20 && y < 60;
      p[0] = square ? 250 : std::uint8_t(x * seed);
      p[1] = square ? 250 : std::uint8_t(y + 40 * seed);
      p[2] = std::uint8_t(x + y);
      p[3] = 255;
    }
  return bgra;
}

double luma_psnr(const I420Picture& a, const I420Picture& b) {
  if (a.width != b.width || a.height != b.height || !a.complete() || !b.complete()) return 0;
  double sum = 0;
  const std::size_t n = std::size_t(a.width) * a.height;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = double(a.y()[i]) - double(b.y()[i]);
    sum += d * d;
  }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// One sender: its encoder and what it sent, frame by frame.
struct StreamSource {
  std::int64_t key;
  std::uint32_t w, h;
  int seed;
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();  // before the encoder, which reads it
  std::unique_ptr<ShareEncoder> encoder;
  std::vector<I420Picture> sources;                            // the encoder's input of each frame
  std::vector<std::vector<std::vector<std::uint8_t>>> chunks;  // as received, per frame

  StreamSource(std::int64_t k, std::uint32_t width, std::uint32_t height, int s)
      : key(k), w(width), h(height), seed(s), encoder(configure_h264_encoder(height, 30, 2, false, clock)) {}

  void encode(int frames, std::initializer_list<int> key_frames) {
    for (int i = 0; i < frames; ++i) {
      clock += 33ms;
      if (std::find(key_frames.begin(), key_frames.end(), i) != key_frames.end()) encoder->force_key = true;
      auto result = fit_and_encode_frame(*encoder, moving_picture(w, h, i, seed), w, h, clock);
      auto* frame = std::get_if<EncodedFrame>(&result);
      ASSERT_TRUE(frame) << i;
      ASSERT_EQ(frame->key, i == 0 || std::find(key_frames.begin(), key_frames.end(), i) != key_frames.end()) << i;
      sources.push_back(encoder->yuv);
      std::vector<std::vector<std::uint8_t>> received;
      for (auto& chunk : split_video_frame(*frame, key < 0 ? MEDIA_KIND_CAMERA : MEDIA_KIND_SCREEN))
        received.emplace_back(chunk.begin() + 1, chunk.end());  // the receiver sees no kind byte
      chunks.push_back(std::move(received));
    }
  }
};

// A test decoder maker: every queue it makes is kept, its receiving end with it.
struct RecordingDecoders {
  struct Made {
    std::int64_t sender;
    Receiver<VideoPacket> rx;
  };
  std::vector<Made> made;
  VideoRouteTable::Spawn spawn() {
    return [this](std::int64_t sender) {
      auto [tx, rx] = make_channel<VideoPacket>(VIDEO_DECODER_QUEUE_CAPACITY);
      made.push_back({sender, std::move(rx)});
      return tx;
    };
  }
};

VideoPacket packet(std::int64_t key) { return VideoPacket{key, {1, 2, 3}}; }
}  // namespace

TEST(VideoDecoders, TwoSendersWithLossAndReorderingEachResumeAtTheirOwnKeyFrame) {
  StreamSource screen(3, 640, 360, 1), camera(-5, 320, 240, 2);
  screen.encode(12, {8});
  camera.encode(12, {9});
  VideoFrameStore store;
  store.watched = 3;  // both shown large: every picture is kept
  store.focused = 5;
  VideoDecoderState screen_decoder, camera_decoder;
  screen_decoder.sender = 3;
  camera_decoder.sender = -5;

  // The screen's frame 3 is lost; the camera's frames 4 and 5 arrive swapped.
  std::vector<int> camera_order = {0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11};
  std::vector<bool> screen_shown, camera_shown(12, false);
  auto now = std::chrono::steady_clock::now();
  for (int i = 0; i < 12; ++i) {
    now += 33ms;
    bool got = false;
    if (i != 3)
      for (auto& chunk : screen.chunks[i]) got = decode_video_packet(screen_decoder, chunk, store, now) || got;
    screen_shown.push_back(got);
    const int c = camera_order[i];
    for (auto& chunk : camera.chunks[c])
      if (decode_video_packet(camera_decoder, chunk, store, now)) camera_shown[c] = true;
    // The interface takes the pictures every frame: each is the sender's own.
    std::map<std::int64_t, I420Picture> taken;
    {
      std::lock_guard held(store.lock);
      taken.swap(store.frames);
    }
    if (got) {
      ASSERT_TRUE(taken.contains(3)) << i;
      EXPECT_EQ(taken[3].width, 640u);
      EXPECT_EQ(taken[3].height, 360u);
      EXPECT_GT(luma_psnr(taken[3], screen.sources[i]), 30.0) << i;
    }
    if (camera_shown[c]) {
      ASSERT_TRUE(taken.contains(-5)) << i;
      EXPECT_EQ(taken[-5].width, 320u);
      EXPECT_GT(luma_psnr(taken[-5], camera.sources[c]), 30.0) << c;
    }
  }
  // Each stream freezes from its break to its own next key frame; the other goes on.
  EXPECT_EQ(screen_shown,
            (std::vector<bool>{true, true, true, false, false, false, false, false, true, true, true, true}));
  EXPECT_EQ(camera_shown,
            (std::vector<bool>{true, true, true, true, false, false, false, false, false, true, true, true}));
}

TEST(VideoDecoders, AScreenShownSmallIsKeptEvery115MsAndShrunk) {
  StreamSource other(4, 1280, 720, 3);
  other.encode(12, {});
  VideoFrameStore store;
  store.watched = 3;  // another screen is the main one
  VideoDecoderState decoder;
  decoder.sender = 4;
  auto now = std::chrono::steady_clock::now();
  std::vector<int> stored;
  for (int i = 0; i < 12; ++i) {
    now += 33ms;
    for (auto& chunk : other.chunks[i])
      if (decode_video_packet(decoder, chunk, store, now)) stored.push_back(i);
  }
  // 33 ms apart: the first, then every fourth (132 ms >= 115 ms).
  EXPECT_EQ(stored, (std::vector<int>{0, 4, 8}));
  std::lock_guard held(store.lock);
  ASSERT_TRUE(store.frames.contains(4));
  EXPECT_EQ(store.frames[4].width, 426u);
  EXPECT_EQ(store.frames[4].height, 240u);

  // A store holding ten other senders takes no picture of an eleventh.
}

TEST(VideoDecoders, AStoreFullOfOtherSendersDropsTheEleventhPicture) {
  StreamSource one(7, 320, 240, 1);
  one.encode(1, {});
  VideoFrameStore store;
  for (std::int64_t k = 100; k < 110; ++k) store.frames[k].resize(16, 16);
  VideoDecoderState decoder;
  decoder.sender = 7;
  EXPECT_FALSE(decode_video_packet(decoder, one.chunks[0][0], store, std::chrono::steady_clock::now()));
  EXPECT_FALSE(store.frames.contains(7));
}

TEST(VideoDecoders, SmallPictureRules) {
  struct Case {
    std::int64_t sender, watched, focused;
    bool small;
  } cases[] = {
      {3, 0, 0, false},   // watching nobody: every screen at full size
      {3, 3, 0, false},   // the watched screen
      {4, 3, 0, true},    // another screen while one is watched
      {-5, 0, 5, false},  // the focused camera
      {-5, 0, 6, true},   // any other camera
      {-5, 0, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown_small(c.sender, c.watched, c.focused), c.small) << c.sender << " " << c.watched << " " << c.focused;

  const auto t = std::chrono::steady_clock::now();
  EXPECT_TRUE(picture_wanted(false, t, t, true));
  EXPECT_TRUE(picture_wanted(true, std::nullopt, t, true));
  EXPECT_FALSE(picture_wanted(true, t - 59ms, t, true));
  EXPECT_TRUE(picture_wanted(true, t - 60ms, t, true));
  EXPECT_FALSE(picture_wanted(true, t - 114ms, t, false));
  EXPECT_TRUE(picture_wanted(true, t - 115ms, t, false));
  EXPECT_TRUE(picture_wanted(true, t - 3s, t, false));
}

TEST(VideoDecoders, PreviewSizesShrinkByAWholeFactor) {
  struct Case {
    std::uint32_t w, h, out_w, out_h;
  } cases[] = {
      {1920, 1080, 480, 270}, {1280, 720, 426, 240}, {480, 270, 480, 270},
      {481, 270, 240, 135},   {100, 50, 100, 50},    {3840, 16, 480, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(preview_size(c.w, c.h), std::make_pair(c.out_w, c.out_h)) << c.w << "x" << c.h;

  // Nearest neighbour: a picture of 4 × 4 blocks keeps its blocks exactly.
  I420Picture big;
  big.resize(1920, 1080);
  for (std::uint32_t y = 0; y < 1080; ++y)
    for (std::uint32_t x = 0; x < 1920; ++x) big.y()[y * 1920 + x] = std::uint8_t(((x / 4) + (y / 4)) % 2 ? 200 : 30);
  std::fill(big.u(), big.u() + 2 * big.chroma_bytes(), 128);
  I420Picture small = downscale_preview(big);
  ASSERT_EQ(small.width, 480u);
  ASSERT_EQ(small.height, 270u);
  for (std::uint32_t y = 0; y < 270; y += 37)
    for (std::uint32_t x = 0; x < 480; x += 41)
      EXPECT_EQ(small.y()[y * 480 + x], (x + y) % 2 ? 200 : 30) << x << "," << y;
}

TEST(VideoRouter, AnEleventhSenderReplacesTheOneSilentLongest) {
  RecordingDecoders decoders;
  VideoRouteTable table(decoders.spawn());
  auto t = std::chrono::steady_clock::now();
  for (std::int64_t k = 1; k <= 10; ++k) ASSERT_TRUE(table.route(packet(k % 2 ? k : -k), t + std::chrono::seconds(k)));
  ASSERT_TRUE(table.route(packet(1), t + 20s));  // sender 1 is heard again; sender -2 is now the oldest
  ASSERT_EQ(decoders.made.size(), 10u);
  ASSERT_TRUE(table.route(packet(11), t + 21s));
  EXPECT_EQ(table.size(), 10u);
  EXPECT_FALSE(table.has(-2));
  EXPECT_TRUE(table.has(1));
  EXPECT_TRUE(table.has(11));
  ASSERT_EQ(decoders.made.size(), 11u);
  // The evicted decoder finds its queue closed once it has taken what waits: its thread ends.
  auto& evicted = decoders.made[1];
  ASSERT_EQ(evicted.sender, -2);
  EXPECT_TRUE(evicted.rx.try_recv());
  EXPECT_TRUE(evicted.rx.finished());
  EXPECT_FALSE(decoders.made[0].rx.finished());
}

TEST(VideoRouter, AnEndedDecoderIsReplacedAndAFullOneDropsThePacket) {
  RecordingDecoders decoders;
  VideoRouteTable table(decoders.spawn());
  auto t = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < VIDEO_DECODER_QUEUE_CAPACITY; ++i) ASSERT_TRUE(table.route(packet(4), t));
  EXPECT_FALSE(table.route(packet(4), t));  // full: dropped, the decoder is kept
  ASSERT_EQ(decoders.made.size(), 1u);
  decoders.made[0].rx = Receiver<VideoPacket>();  // the decoder thread ended
  VideoPacket next{4, {9, 9}};
  ASSERT_TRUE(table.route(std::move(next), t));
  ASSERT_EQ(decoders.made.size(), 2u);
  auto delivered = decoders.made[1].rx.try_recv();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->payload, (std::vector<std::uint8_t>{9, 9}));
}

TEST(VideoRouter, RealThreadsDecodeBothSendersIntoTheStore) {
  StreamSource screen(3, 640, 360, 1), camera(-5, 320, 240, 2);
  screen.encode(4, {});
  camera.encode(4, {});
  auto store = std::make_shared<VideoFrameStore>();
  store->focused = 5;
  std::mutex lock;
  std::condition_variable cv;
  int repaints = 0;
  auto router = spawn_video_router(store, [&] {
    std::lock_guard held(lock);
    ++repaints;
    cv.notify_all();
  });
  std::map<std::int64_t, I420Picture> seen;
  for (int i = 0; i < 4; ++i)
    for (StreamSource* s : {&screen, &camera}) {
      int before = 0;
      {
        std::lock_guard held(lock);
        before = repaints;
      }
      for (auto& chunk : s->chunks[i]) ASSERT_EQ(router.try_send(VideoPacket{s->key, chunk}), SendError::none);
      std::unique_lock held(lock);
      ASSERT_TRUE(cv.wait_for(held, 10s, [&] { return repaints > before; })) << i;
      std::lock_guard frames(store->lock);
      for (auto& [k, p] : store->frames) seen[k] = std::move(p);
      store->frames.clear();
    }
  ASSERT_TRUE(seen.contains(3));
  ASSERT_TRUE(seen.contains(-5));
  EXPECT_GT(luma_psnr(seen[3], screen.sources[3]), 30.0);
  EXPECT_GT(luma_psnr(seen[-5], camera.sources[3]), 30.0);
}
