/*
 * Builds small GIF and WebP animations in memory, decodes them, and checks which frames survive
 * and when each one ends. Playback is tested apart from decoding, on a hand-made three-frame
 * animation and a texture host that only counts uploads. Times are passed in as arguments, so no
 * test sleeps. Frame ends are running totals in milliseconds, so a wrong delay also shifts the
 * frames after it.
 */
#include "media/animation.h"

#include <gtest/gtest.h>

#include <cstring>

#include <webp/encode.h>

#include "state/textures.h"
#include "media/image_gif.h"
#include "image_test_files.h"

using namespace test_images;
using Clock = std::chrono::steady_clock;

namespace {

// Delays are in hundredths of a second, the GIF unit. The frames are given pointers into `pixels`,
// which must therefore stay alive until the encoder returns. The result is dereferenced unchecked,
// so pass only sizes and delays the encoder accepts.
std::vector<std::uint8_t> gif_of(int w, int h, const std::vector<int>& delays) {
  std::vector<std::vector<std::uint8_t>> pixels;
  std::vector<GifEncodeFrame> frames;
  for (std::size_t i = 0; i < delays.size(); ++i) pixels.push_back(pattern_rgba(w, h, int(i)));
  for (std::size_t i = 0; i < delays.size(); ++i) frames.push_back({pixels[i].data(), delays[i]});
  return *encode_looping_gif(w, h, frames);
}

// Each frame's red byte is its end time cut to eight bits: 100, 200 and 44 (300 - 256). The values
// differ, so an upload reveals which frame it came from.
AnimatedImage three_frames() {
  AnimatedImage a;
  for (std::uint64_t end : {100, 200, 300}) a.frames.push_back({1, 1, {std::uint8_t(end), 0, 0, 255}, end});
  a.total_ms = 300;
  return a;
}

// Stands in for the real texture host: it counts uploads and keeps the first red byte of the
// latest one.
class CountingHost final : public TextureHost {
 public:
  Texture create(const std::uint8_t*, int w, int h) override { return {1, w, h}; }
  void update(Texture&, const std::uint8_t* rgba, int, int) override {
    ++updates;
    last_red = rgba[0];
  }
  void destroy(const Texture&) override {}
  int updates = 0;
  int last_red = -1;
};

}  // namespace

// Delays are held between 60 and 2000 ms: 0 and 50 ms both become 60, 100 stays, and 3000 becomes
// 2000. The running ends are thus 60, 120, 220 and 2220.
TEST(Animation, GifFrameDelaysAreHonouredWithinTheirBounds) {
  auto bytes = gif_of(20, 10, {0, 5, 10, 300});
  auto animation = decode_gif_frames(bytes, Clock::now());
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->frames.size(), 4u);
  std::vector<std::uint64_t> ends;
  for (const auto& f : animation->frames) ends.push_back(f.end_ms);
  EXPECT_EQ(ends, (std::vector<std::uint64_t>{60, 120, 220, 2220}));
  EXPECT_EQ(animation->total_ms, 2220u);
  EXPECT_EQ(animation->frames[0].image.width, 20);
  EXPECT_EQ(animation->frames[0].image.rgba.size(), 20u * 10 * 4);
}

TEST(Animation, ScreensOutsideOneTo160PixelsAndSingleFramesStayStill) {
  EXPECT_FALSE(decode_gif_frames(gif_of(161, 20, {10, 10}), Clock::now()));
  EXPECT_TRUE(decode_gif_frames(gif_of(160, 20, {10, 10}), Clock::now()));
  EXPECT_FALSE(decode_gif_frames(gif_of(20, 20, {10}), Clock::now()));
  auto zero_high = gif_of(20, 20, {10, 10});
  // Bytes 8 and 9 of a GIF hold the screen height, low byte first.
  zero_high[8] = zero_high[9] = 0;
  EXPECT_FALSE(decode_gif_frames(zero_high, Clock::now()));
}

TEST(Animation, OnlyTheFirst32FramesPlay) {
  auto animation = decode_gif_frames(gif_of(8, 8, std::vector<int>(40, 10)), Clock::now());
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->frames.size(), 32u);
}

TEST(Animation, FrameTooLargeForTheBudgetIsSkippedButCounts) {
  // Frame descriptors follow their control extension; widen the second one
  // to 65535 x 65535 so that its raster would not fit the 2,000,000-byte budget.
  auto bytes = gif_of(8, 8, {10, 20, 30});
  std::vector<std::size_t> descriptors;
  // A descriptor is 0x2C, then left, top, width and height as two bytes each, low byte first. The
  // count check below catches a chance match inside compressed data.
  for (std::size_t i = 0; i + 9 < bytes.size(); ++i)
    if (bytes[i] == 0x2C && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 0 && bytes[i + 4] == 0 &&
        bytes[i + 5] == 8 && bytes[i + 6] == 0 && bytes[i + 7] == 8 && bytes[i + 8] == 0)
      descriptors.push_back(i);
  ASSERT_EQ(descriptors.size(), 3u);
  // Offsets 5 to 8 are the width and height.
  for (int k : {5, 6, 7, 8}) bytes[descriptors[1] + k] = 0xFF;
  auto animation = decode_gif_frames(bytes, Clock::now());
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->frames.size(), 2u);
  // The skipped frame's 200 ms is left out of the timeline: the third frame ends at 100 + 300, not
  // at 600.
  EXPECT_EQ(animation->frames[1].end_ms, 100u + 300u);
}

// A frame's end is exclusive and time wraps at the total of 300. So 300 is frame 0 again, and 1000
// leaves 100, which is the start of frame 1 with 100 ms to wait.
TEST(Animation, PlaybackFollowsTheClockAndAsksForTheNextChange) {
  AnimatedImage a = three_frames();
  struct Case {
    std::uint64_t elapsed;
    std::size_t frame;
    std::uint64_t wait;
  } cases[] = {{0, 0, 100}, {99, 0, 1},    {100, 1, 100},  {250, 2, 50},
               {299, 2, 1}, {300, 0, 100}, {1000, 1, 100}, {1200, 0, 100}};
  for (const auto& c : cases) {
    auto at = animation_position(a, c.elapsed);
    EXPECT_EQ(at.frame, c.frame) << c.elapsed;
    EXPECT_EQ(at.ms_until_change, c.wait) << c.elapsed;
  }
}

TEST(Animation, TextureIsRewrittenOnlyWhenTheDueFrameChanges) {
  AnimatedImage a = three_frames();
  a.start = Clock::now() - std::chrono::milliseconds(10'000);
  CountingHost host;
  Texture texture{1, 1, 1};
  auto start = a.start;
  EXPECT_EQ(advance_animation(a, texture, host, start + std::chrono::milliseconds(50)).count(), 50);
  EXPECT_EQ(host.updates, 0);
  EXPECT_EQ(advance_animation(a, texture, host, start + std::chrono::milliseconds(150)).count(), 50);
  EXPECT_EQ(host.updates, 1);
  EXPECT_EQ(host.last_red, 200);
  advance_animation(a, texture, host, start + std::chrono::milliseconds(160));
  EXPECT_EQ(host.updates, 1);
  // Scrolled away for a long time: it resumes where the clock points.
  advance_animation(a, texture, host, start + std::chrono::milliseconds(3000 + 250));
  // 3250 modulo 300 is 250, inside the third frame. The loops missed in between cost a single
  // upload.
  EXPECT_EQ(a.current, 2u);
  EXPECT_EQ(host.updates, 2);
}

TEST(Animation, DisposalToBackgroundClearsTheFramesArea) {
  // Two full frames: the second one has transparent pixels only, and the
  // encoder disposes every frame to the background, so the screen is empty.
  auto first = pattern_rgba(4, 4);
  std::vector<std::uint8_t> clear(4 * 4 * 4, 0);
  GifEncodeFrame frames[] = {{first.data(), 10}, {clear.data(), 10}};
  auto bytes = *encode_looping_gif(4, 4, frames);
  auto animation = decode_gif_frames(bytes, Clock::now());
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->frames[0].image.rgba[3], 255);
  // Index 3 is the first pixel's alpha. Had the first frame been left on the screen, its opaque
  // pixel would show through and this would be 255.
  EXPECT_EQ(animation->frames[1].image.rgba[3], 0);
}

TEST(Animation, DamagedGifsNeverCrash) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(99);
  auto seed = gif_of(16, 16, {10, 20, 30});
  for (int round = 0; round < 1500; ++round) {
    auto bytes = seed;
    for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i) bytes[rng() % bytes.size()] = std::uint8_t(rng());
    // Cutting comes after the overwrites because it can leave no bytes at all, and the modulo
    // above needs a size above zero.
    if (rng() % 3 == 0) bytes.resize(rng() % bytes.size());
    auto a = decode_gif_frames(bytes, Clock::now());
    if (a) {
      EXPECT_GE(a->frames.size(), 2u);
      for (const auto& f : a->frames) EXPECT_EQ(f.image.rgba.size(), std::size_t(f.image.width) * f.image.height * 4);
    }
  }
}

namespace {

// Low byte first, as RIFF and WebP store numbers: 2500 becomes C4 09 00.
void put24(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 3; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}
// The stored size excludes the padding byte that keeps chunks at even lengths: a 5-byte payload
// records 5 but takes 14 bytes with its header.
void riff_chunk(std::vector<std::uint8_t>& v, const char* fourcc, const std::vector<std::uint8_t>& payload) {
  v.insert(v.end(), fourcc, fourcc + 4);
  put32(v, std::uint32_t(payload.size()));
  v.insert(v.end(), payload.begin(), payload.end());
  if (payload.size() % 2) v.push_back(0);
}

// An animated WebP assembled by hand from lossless stills, one per duration.
std::vector<std::uint8_t> animated_webp(int w, int h, const std::vector<int>& durations_ms) {
  std::vector<std::uint8_t> body = {'W', 'E', 'B', 'P'};
  // Flag 0x02 marks an animation and 0x10 alpha. Canvas and frame sizes are stored minus one.
  std::vector<std::uint8_t> vp8x = {0x02 | 0x10, 0, 0, 0};
  put24(vp8x, std::uint32_t(w - 1));
  put24(vp8x, std::uint32_t(h - 1));
  riff_chunk(body, "VP8X", vp8x);
  std::vector<std::uint8_t> anim = {0, 0, 0, 0, 0, 0};
  riff_chunk(body, "ANIM", anim);
  for (std::size_t i = 0; i < durations_ms.size(); ++i) {
    auto px = pattern_rgba(w, h, int(i));
    std::uint8_t* out = nullptr;
    std::size_t size = WebPEncodeLosslessRGBA(px.data(), w, h, w * 4, &out);
    std::vector<std::uint8_t> frame;
    put24(frame, 0);
    put24(frame, 0);
    put24(frame, std::uint32_t(w - 1));
    put24(frame, std::uint32_t(h - 1));
    put24(frame, std::uint32_t(durations_ms[i]));
    frame.push_back(0x02);                            // no blending
    // The 12 bytes passed over are the still's own RIFF tag, size and WEBP tag, which must not
    // appear inside a frame chunk.
    frame.insert(frame.end(), out + 12, out + size);  // the VP8L chunk of the still
    WebPFree(out);
    riff_chunk(body, "ANMF", frame);
  }
  std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
  // The RIFF size covers everything after itself, including the WEBP tag that opens `body`.
  put32(file, std::uint32_t(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

}  // namespace

// 40 ms is raised to 60 and 2500 cut to 2000, giving ends of 60, 160 and 2160. Pixels can be
// compared exactly because the stills are lossless and not blended.
TEST(Animation, AnimatedWebpPlaysWithItsDurationsWithinTheSameBounds) {
  auto bytes = animated_webp(24, 16, {40, 100, 2500});
  auto animation = decode_animation(bytes, Clock::now());
  ASSERT_TRUE(animation);
  ASSERT_EQ(animation->frames.size(), 3u);
  EXPECT_EQ(animation->frames[0].end_ms, 60u);
  EXPECT_EQ(animation->frames[1].end_ms, 160u);
  EXPECT_EQ(animation->frames[2].end_ms, 2160u);
  EXPECT_EQ(animation->frames[1].image.rgba, pattern_rgba(24, 16, 1));
  EXPECT_FALSE(decode_animation(animated_webp(161, 16, {100, 100}), Clock::now()));
}
