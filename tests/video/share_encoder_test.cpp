// Fitting, cropping and the inset's place, and the encoder's key frames and
// frame ids checked with the real decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "video/frame_fit.h"
#include "video/share_encoder.h"
#include "video/video_reassembly.h"

// The target height sets a box of 16:9, and the picture is scaled by the tighter side, never above
// 1. For 2560 x 1080 in 1920 x 1080 the factor is 0.75, which gives 1920 x 810. Both sides are
// then rounded down to even numbers, as chroma at half resolution needs: 1921 x 1081 scales to
// about 1919 x 1080 and becomes 1918 x 1080.
TEST(ShareFitting, PicturesFitThe16By9BoxWithoutGrowing) {
  struct Case {
    std::uint32_t w, h, target, dw, dh;
  } cases[] = {
      {1920, 1080, 720, 1280, 720},   {2560, 1080, 1080, 1920, 810}, {1366, 768, 1080, 1366, 768},
      {1921, 1081, 1080, 1918, 1080}, {1001, 701, 2160, 1000, 700},  {801, 3000, 360, 96, 360},
  };
  for (const auto& c : cases) {
    auto size = fit_encode_size(c.w, c.h, c.target);
    ASSERT_TRUE(size) << c.w << "x" << c.h;
    EXPECT_EQ(size->width, c.dw) << c.w << "x" << c.h;
    EXPECT_EQ(size->height, c.dh) << c.w << "x" << c.h;
  }
  EXPECT_FALSE(fit_encode_size(16, 15, 1080));
  // The source has enough lines here; it is the size after fitting that is too small.
  EXPECT_FALSE(fit_encode_size(4000, 20, 360));  // 15 lines after fitting
}

// Edges round inwards to whole pixels. With 1001 pixels, 1 thousandth is 1.001 and becomes 2, 999
// thousandths are 999.999 and become 999, which leaves a width of 997. Unlike the reading of the
// settings, this step does not clamp: an edge of 1001 is refused, and so are empty or reversed
// areas.
TEST(ShareFitting, CropTakesThousandthsAndRefusesTinyOrInvalidAreas) {
  struct Case {
    CropRect crop;
    std::uint32_t w, h;
    std::optional<PixelRect> expected;
  } cases[] = {
      {{0, 0, 1000, 1000}, 1280, 720, PixelRect{0, 0, 1280, 720}},
      {{250, 100, 750, 900}, 1280, 720, PixelRect{320, 72, 640, 576}},
      {{1, 1, 999, 999}, 1001, 1001, PixelRect{2, 2, 997, 997}},
      {{0, 0, 10, 10}, 1280, 720, std::nullopt},  // 12 x 7 pixels
      {{500, 0, 500, 1000}, 1280, 720, std::nullopt},
      {{0, 0, 1001, 1000}, 1280, 720, std::nullopt},
      {{0, 600, 1000, 400}, 1280, 720, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = crop_pixels(c.crop, c.w, c.h);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.crop.l << "," << c.crop.t;
    // An expected refusal has nothing more to compare, and reading an empty optional would be
    // undefined.
    if (!got) continue;
    EXPECT_EQ(got->x, c.expected->x);
    EXPECT_EQ(got->y, c.expected->y);
    EXPECT_EQ(got->width, c.expected->width);
    EXPECT_EQ(got->height, c.expected->height);
  }
}

// The width is 24 % of 1920, 460.8 rounded to 461, and the height keeps the camera's shape: 461 *
// 360 / 640 gives 259. With a margin of 24 the bottom right corner puts it at 1920 - 461 - 24 =
// 1435 and 1080 - 259 - 24 = 797.
TEST(ShareFitting, InsetSitsInItsCornerWithRoundedBorder) {
  auto place = place_inset(1920, 1080, 640, 360, PipLayout{0, 3, 24});
  ASSERT_TRUE(place);
  EXPECT_EQ(place->width, 461u);
  EXPECT_EQ(place->height, 259u);
  EXPECT_EQ(place->x, 1435u);
  EXPECT_EQ(place->y, 797u);
  EXPECT_EQ(place->radius, 19u);
  EXPECT_EQ(place->border, 2u);
  auto top_left = place_inset(1920, 1080, 640, 360, PipLayout{0, 0, 50});  // 50 % is held at 40 %
  ASSERT_TRUE(top_left);
  EXPECT_EQ(top_left->x, 24u);
  EXPECT_EQ(top_left->width, 768u);
  // A picture this narrow gets no inset at all, so callers must handle an empty result.
  EXPECT_FALSE(place_inset(31, 1080, 640, 360, PipLayout{}));

  // Drawn: the corner pixel keeps the picture, the edge is the border, the middle the camera.
  const std::uint32_t W = 1920, H = 1080;
  // Both pictures are one flat value in every byte, so the expected pixels do not depend on how
  // the camera picture is scaled.
  std::vector<std::uint8_t> work(std::size_t(W) * H * 4, 0x10);
  std::vector<std::uint8_t> camera(640 * 360 * 4, 0x80);
  draw_inset(work, W, H, camera, 640, 360, *place, false);
  // The four BGRA bytes are read as one little-endian word, so a value reads as alpha, red, green,
  // blue. The border 0xFFB6CFFA is opaque with red B6, green CF and blue FA.
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t v;
    std::memcpy(&v, &work[(std::size_t(y) * W + x) * 4], 4);
    return v;
  };
  EXPECT_EQ(at(place->x, place->y), 0x10101010u);
  EXPECT_EQ(at(place->x + place->width / 2, place->y), 0xFFB6CFFAu);
  EXPECT_EQ(at(place->x + place->width / 2, place->y + place->height / 2), 0x80808080u);
  // One pixel to the left of the inset nothing may have been drawn.
  EXPECT_EQ(at(place->x - 1, place->y + 50), 0x10101010u);
}

// The small preview is limited by a height of 200, and 200 * 16 / 9 = 355.6 is cut to 355; the
// large one is 960 x 540. Neither grows a smaller picture.
TEST(ShareFitting, PreviewIsNearestNeighbourRgbaInItsBox) {
  std::vector<std::uint8_t> bgra(1920 * 1080 * 4);
  // The three colours differ so that a missing swap of blue and red would show up in the check of
  // the first pixel.
  for (std::size_t i = 0; i < bgra.size(); i += 4) bgra[i] = 10, bgra[i + 1] = 20, bgra[i + 2] = 30, bgra[i + 3] = 255;
  auto small = fit_preview_frame(bgra, 1920, 1080, false);
  EXPECT_EQ(small.width, 355u);
  EXPECT_EQ(small.height, 200u);
  EXPECT_EQ(std::vector<std::uint8_t>(small.rgba.begin(), small.rgba.begin() + 4),
            (std::vector<std::uint8_t>{30, 20, 10, 255}));
  auto large = fit_preview_frame(bgra, 1920, 1080, true);
  EXPECT_EQ(large.width, 960u);
  EXPECT_EQ(large.height, 540u);
  // The preview has no smallest size like the encoder's: a single line stays a single line and
  // does not shrink to nothing.
  auto tiny = fit_preview_frame(std::vector<std::uint8_t>(100 * 4, 255), 100, 1, false);
  EXPECT_EQ(tiny.width, 100u);
  EXPECT_EQ(tiny.height, 1u);
}

namespace {
// Makes a BGRA picture with a horizontal ramp in blue, a vertical one in green and a checkerboard
// of 16 pixel squares in red. The shift moves only the blue ramp, so successive frames differ a
// little, and the values wrap at 256.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h, int shift) {
  std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &bgra[(std::size_t(y) * w + x) * 4];
      p[0] = std::uint8_t((x + shift) * 2);
      p[1] = std::uint8_t(y * 3);
      p[2] = std::uint8_t(((x / 16 + y / 16) & 1) ? 200 : 40);
      p[3] = 255;
    }
  return bgra;
}

// Compares brightness only, so the chroma resolution lost in 4:2:0 does not count directly. The
// first picture is RGBA and the second BGRA, hence the swapped indexes for red and blue. Both must
// have the same dimensions and at least one pixel, because the loop follows the size of the first.
double luma_psnr(const std::vector<std::uint8_t>& a_rgba, const std::vector<std::uint8_t>& b_bgra) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < a_rgba.size(); i += 4, ++n) {
    const double ya = 0.299 * a_rgba[i] + 0.587 * a_rgba[i + 1] + 0.114 * a_rgba[i + 2];
    const double yb = 0.299 * b_bgra[i + 2] + 0.587 * b_bgra[i + 1] + 0.114 * b_bgra[i];
    sum += (ya - yb) * (ya - yb);
  }
  const double mse = sum / double(n);
  // Identical pictures have no error to divide by, so they get a fixed high score.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Decoded {
  bool key;
  std::uint32_t id, width, height;
  std::optional<RgbaImage> picture;
};
}  // namespace

TEST(ShareEncoder, KeyFramesComeFirstOnRequestAfterTwoSecondsAndOnEverySizeChange) {
  auto now = std::chrono::steady_clock::now();
  auto encoder = configure_h264_encoder(1080, 30, 6, false, now);
  // One receiver takes all the steps, so the change of size in the middle must also work for a
  // decoder that is already running.
  VideoReassembly receiver;
  // The clock is advanced by hand. The key frame in step 3 comes at 66 ms and step 5 at 2099 ms,
  // which is 2033 ms later and past the two seconds. Steps 6 and 7 change the size once and then
  // keep it, so only the first of them is a key frame.
  struct Step {
    std::uint32_t w, h;
    int advance_ms;
    bool force;
    bool key;
    std::uint32_t id;
  } steps[] = {
      {640, 360, 0, false, true, 1},                                      // the first frame
      {640, 360, 33, false, false, 2}, {640, 360, 33, true, true, 3},     // asked for
      {640, 360, 33, false, false, 4}, {640, 360, 2000, false, true, 5},  // two seconds since the last key frame
      {480, 270, 33, false, true, 1},                                     // a new size: a new sequence, ids from 1
      {480, 270, 33, false, false, 2},
  };
  int shift = 0;
  for (const auto& s : steps) {
    now += std::chrono::milliseconds(s.advance_ms);
    // The request is only ever added here. Step 4 expects an ordinary frame, so the encoder has to
    // clear the flag itself once it has served it.
    encoder->force_key = encoder->force_key || s.force;
    auto source = pattern(s.w, s.h, shift += 3);
    auto result = fit_and_encode_frame(*encoder, source, s.w, s.h, now);
    auto* frame = std::get_if<EncodedFrame>(&result);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->key, s.key) << s.id;
    EXPECT_EQ(frame->frame_id, s.id);
    EXPECT_EQ(frame->width, s.w);
    // The comparison below reads four bytes, so a shorter frame must stop the test first.
    ASSERT_GE(frame->bytes.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(frame->bytes.begin(), frame->bytes.begin() + 4),
              (std::vector<std::uint8_t>{0, 0, 0, 1}));
    std::optional<I420Picture> picture;
    // The first byte of a chunk is the media kind, which the reassembly does not take. Each call
    // overwrites the picture, so what remains is the result of the last chunk, the one that
    // completes the frame.
    for (auto& chunk : split_video_frame(*frame, MEDIA_KIND_SCREEN))
      picture = reassemble_video_chunk(receiver, 1, std::vector<std::uint8_t>(chunk.begin() + 1, chunk.end()), true);
    ASSERT_TRUE(picture) << s.id;
    EXPECT_EQ(picture->width, s.w);
    EXPECT_GT(luma_psnr(i420_to_rgba(*picture).rgba, source), 30.0) << s.id;
  }
}

// The result has three forms: an encoded frame, an error, or nothing. A buffer that does not match
// the stated size is an error, here 64 x 64 pixels announced as 64 x 63. A correct buffer with
// only 15 lines is no error; the frame is just left out.
TEST(ShareEncoder, WrongSizesAreAnErrorAndTinyPicturesAreSkipped) {
  auto now = std::chrono::steady_clock::now();
  auto encoder = configure_h264_encoder(720, 30, 6, true, now);
  std::vector<std::uint8_t> pixels(64 * 64 * 4, 100);
  auto wrong = fit_and_encode_frame(*encoder, pixels, 64, 63, now);
  ASSERT_TRUE(std::holds_alternative<EncodeError>(wrong));
  EXPECT_EQ(std::get<EncodeError>(wrong).text, "Размер кадра");
  EXPECT_TRUE(std::holds_alternative<EncodeError>(fit_and_encode_frame(*encoder, {}, 16385, 1, now)));
  std::vector<std::uint8_t> thin(64 * 15 * 4, 100);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(fit_and_encode_frame(*encoder, thin, 64, 15, now)));
  // The target height is held to 360..2160.
  EXPECT_EQ(configure_h264_encoder(100, 30, 6, false, now)->target_height, 360u);
  EXPECT_EQ(configure_h264_encoder(4000, 30, 6, false, now)->target_height, 2160u);
}

// After drops the aim becomes the frames sent per second plus a quarter: 12 sent gives 15. Drops
// before the encoder keep the bits per second, drops on the path keep the bits per frame, so 16
// sent gives 20 frames and 6,000,000 * 20 / 30 = 4,000,000 bits. Without drops the aim climbs by a
// quarter or by two frames, whichever is more: 5 becomes 7, not 6.25.
TEST(ShareEncoderRate, TheAimFollowsTheFramesDeliveredAndClimbsBackWhenThePathIsFree) {
  // This rate is the ceiling for both numbers. From 28 frames a quarter more would be 35, which is
  // held at 30.
  const EncoderRate built{30, 6'000'000};
  struct Case {
    const char* what;
    EncoderRate current;
    // The fields are the seconds measured, the frames sent, the frames dropped because the encoder
    // was behind, and those dropped because the path was. A window of zero seconds gives no rate,
    // so the current aim is kept.
    DeliveryWindow window;
    EncoderRate next;
  } cases[] = {
      {"all sent", built, {1.0, 30, 0, 0}, built},
      {"a still screen sends little but drops nothing", built, {1.0, 1, 0, 0}, built},
      {"the encoder is behind: fewer frames, the same bits a second", built, {1.0, 12, 18, 0}, {15, 6'000'000}},
      {"the path is behind: fewer frames, the same bits a frame", built, {1.0, 16, 0, 14}, {20, 4'000'000}},
      {"a window of two seconds", built, {2.0, 24, 0, 10}, {15, 3'000'000}},
      {"never below five frames a second", built, {1.0, 2, 0, 28}, {5, 1'000'000}},
      {"drops while more go out than aimed at: the aim follows up", {12, 6'000'000}, {1.0, 16, 3, 0}, {20, 6'000'000}},
      {"drops on the path while more go out", {10, 2'000'000}, {1.0, 16, 0, 4}, {20, 4'000'000}},
      {"free again: a quarter up", {12, 6'000'000}, {1.0, 12, 0, 0}, {15, 6'000'000}},
      {"free again: at least two frames up, bits with them", {5, 1'000'000}, {1.0, 5, 0, 0}, {7, 1'400'000}},
      {"free again: never above what it was built for", {28, 5'600'000}, {1.0, 28, 0, 0}, built},
      {"no time measured", {12, 6'000'000}, {0.0, 0, 5, 0}, {12, 6'000'000}},
      {"the headroom never aims above what it was built for", built, {1.0, 28, 2, 0}, built},
  };
  for (const Case& c : cases) {
    const EncoderRate next = follow_delivery(built, c.current, c.window);
    EXPECT_NEAR(next.fps, c.next.fps, 1e-9) << c.what;
    EXPECT_EQ(next.bits_per_second, c.next.bits_per_second) << c.what;
  }
}

// The real codec spends the bits of a second on the frames that come. Fed
// the pictures of three seconds at 10 frames a second, a codec still aimed
// at 30 takes them for one second's worth and spends a third of the bit rate
// (and skips many); aimed at 10, it spends the bit rate on them. A new rate
// needs no new sequence: no key frame, the frame ids go on.
TEST(ShareEncoderRate, TheCodecSpendsItsBitsOnTheFrameRateItIsGiven) {
  constexpr std::uint32_t W = 1280, H = 720;
  // Each run has its own encoder, clock and noise. Both generators start from the same seed, so
  // two runs that have taken the same number of pictures go on with identical ones. The encoder
  // must be set before the first call of bytes.
  struct Run {
    std::unique_ptr<ShareEncoder> encoder;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    std::mt19937 noise{11};
    std::uint32_t last_id = 0;
    int step = 0;
    // A moving pattern with a grainy corner costs more than the budget, so
    // the frames are as large as the rate control lets them be.
    std::size_t bytes(int pictures) {
      std::size_t total = 0;
      for (int i = 0; i < pictures; ++i) {
        // Both runs step the clock by the same 33 ms, so the time stamps do not tell the codec
        // about a slower pace; only set_rate does.
        now += std::chrono::milliseconds(33);
        encoder->last_key = now;  // no key frame for time's sake: only the rate differs
        std::vector<std::uint8_t> source = pattern(W, H, step += 3);
        for (std::uint32_t y = 0; y < 180; ++y)
          for (std::uint32_t x = 0; x < 320; ++x) source[(std::size_t(y) * W + x) * 4 + 1] += std::uint8_t(noise() & 15);
        auto result = fit_and_encode_frame(*encoder, source, W, H, now);
        auto* frame = std::get_if<EncodedFrame>(&result);
        if (!frame) continue;  // the rate control skipped it
        // Only the very first frame may be a key frame. The next check also shows that a skipped
        // picture uses up no id, so the receiver sees no gap.
        EXPECT_FALSE(frame->key && last_id > 0) << frame->frame_id;
        EXPECT_EQ(frame->frame_id, last_id + 1);
        last_id = frame->frame_id;
        total += frame->bytes.size();
      }
      return total;
    }
  };
  Run aimed_at_30, aimed_at_10;
  aimed_at_30.encoder = configure_h264_encoder(H, 30, 1, false, aimed_at_30.now);
  aimed_at_10.encoder = configure_h264_encoder(H, 30, 1, false, aimed_at_10.now);
  // The warm-up gives both runs 25 pictures, 25 here and 15 plus 10 there, so the measured ones
  // are the same for both. The last ten let the rate control settle at its new aim.
  aimed_at_30.bytes(25);
  aimed_at_10.bytes(15);
  aimed_at_10.encoder->codec->set_rate(10, 1'000'000);
  EXPECT_DOUBLE_EQ(aimed_at_10.encoder->codec->rate_fps(), 10);
  aimed_at_10.bytes(10);
  const double a = double(aimed_at_30.bytes(30)), b = double(aimed_at_10.bytes(30));
  // In theory 30 pictures are one second's bits for the first codec and three seconds' for the
  // second, a ratio of 3. The limits of 1.6 and 4 leave room for how loosely the rate control
  // keeps to its budget.
  EXPECT_GT(b, 1.6 * a) << a << " " << b;
  EXPECT_LT(b, 4.0 * a) << a << " " << b;
}
