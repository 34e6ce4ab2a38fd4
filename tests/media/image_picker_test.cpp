/*
 * Checks how a picked picture file becomes base64 text of a small JPEG or an animated GIF. Most
 * tests build a picture in memory, save it with write_temp, run encode_picked_image with a target
 * size, and decode the text again to inspect format, size and pixels. A stand-alone dialog class
 * supplies a fixed path to cover pick_image_file without a user. The resizer is also called
 * directly on raw pixels, where exact colours can be checked without JPEG loss.
 */
#include "media/image_picker.h"

#include <gtest/gtest.h>

#include "media/animation.h"
#include "media/image_decode.h"
#include "media/image_gif.h"
#include "image_test_files.h"
#include "platform/file_dialog.h"

using namespace test_images;

namespace {

// Makes one frame per delay, using the frame index as the pattern seed so that frames differ. With
// `flat`, red and green become the constant i * 8 across a frame, leaving detail in blue alone and
// making the file smaller.
std::vector<std::uint8_t> gif_file(int w, int h, const std::vector<int>& delays, bool flat = false) {
  std::vector<std::vector<std::uint8_t>> pixels;
  std::vector<GifEncodeFrame> frames;
  for (std::size_t i = 0; i < delays.size(); ++i) {
    pixels.push_back(pattern_rgba(w, h, int(i)));
    if (flat)
      for (std::size_t p = 0; p < pixels.back().size(); p += 4)
        pixels.back()[p] = pixels.back()[p + 1] = std::uint8_t(i * 8);
  }
  // Frames hold raw pointers into `pixels`, so they are filled once every buffer is ready, and
  // `pixels` has to outlive the encode call.
  for (std::size_t i = 0; i < delays.size(); ++i) frames.push_back({pixels[i].data(), delays[i]});
  return *encode_looping_gif(w, h, frames);
}

// Missing text and malformed base64 both come back as an empty vector, which the callers' own
// checks then reject. EXPECT is used because gtest's ASSERT macros cannot return from a function
// that yields a value.
std::vector<std::uint8_t> decoded_result(const std::optional<std::string>& text) {
  if (!text) return {};
  EXPECT_EQ(text->size() % 4, 0u);
  return base64_decode(*text).value_or(std::vector<std::uint8_t>{});
}

// Answers with a path fixed at construction, where nullopt plays a cancelled dialog, and records
// the title and filter it was given so that a test can read them afterwards.
class OneFileDialog final : public FileDialog {
 public:
  explicit OneFileDialog(std::optional<std::string> path) : path_(std::move(path)) {}
  std::optional<std::string> open_file(const std::string& t, const std::optional<FileDialogFilter>& f) override {
    title = t;
    filter = f;
    return path_;
  }
  std::vector<std::string> open_files(const std::string&) override { return {}; }
  std::optional<std::string> save_file(const std::string&, const std::string&) override { return std::nullopt; }
  std::string title;
  std::optional<FileDialogFilter> filter;

 private:
  std::optional<std::string> path_;
};

}  // namespace

TEST(ImagePicker, JpegBudgetDependsOnTheTargetWidth) {
  // The widths lie on both sides of each step: 100 and 101, then 256 and 257. Later tests lean on
  // these budgets, 17,000 bytes for a 100-pixel target and 94,000 for a 720-pixel one.
  EXPECT_EQ(picked_jpeg_limit(100), 17'000u);
  EXPECT_EQ(picked_jpeg_limit(101), 49'000u);
  EXPECT_EQ(picked_jpeg_limit(256), 49'000u);
  EXPECT_EQ(picked_jpeg_limit(257), 94'000u);
}

TEST(ImagePicker, LargePhotoBecomesACroppedJpegOfTheTargetSizeUnderItsBudget) {
  // 4000 x 3000 as a banner: scaled to 720 x 540, rows 150 to 389 kept.
  std::vector<std::uint8_t> rgb(4000 * 3000 * 3);
  for (int y = 0; y < 3000; ++y)
    for (int x = 0; x < 4000; ++x) {
      // Red grows with the source row, from 0 at the top to 255 at row 2999, so the red of an
      // output pixel reveals which source row it came from.
      auto* p = &rgb[(std::size_t(y) * 4000 + x) * 3];
      p[0] = std::uint8_t(y * 255 / 2999);
      p[1] = std::uint8_t(x / 16);
      p[2] = 128;
    }
  auto path = write_temp("photo.jpg", jpeg(4000, 3000, 3, rgb, 80));
  auto jpeg_bytes = decoded_result(encode_picked_image(path, 720, 240));
  auto image = decode_image_bytes(jpeg_bytes, TEXTURE_IMAGE_LIMITS);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 720);
  EXPECT_EQ(image->height, 240);
  EXPECT_EQ(source_channels(jpeg_bytes), 3);
  EXPECT_LT(jpeg_bytes.size(), 94'000u);
  // The top row of the result came from source row 150 / 540 * 3000 = 833.
  EXPECT_NEAR(image->rgba[0], 833 * 255 / 2999, 6);
  // Output row 239 is row 389 of the scaled picture, or source row 389 * 3000 / 540 = 2161, whose
  // red is 183. Squeezing the whole photo into 240 rows would give nearly 255. The tolerance of 6
  // absorbs resampling and JPEG loss.
  EXPECT_NEAR(image->rgba[(239 * 720) * 4], (389 * 3000 / 540) * 255 / 2999, 6);
}

TEST(ImagePicker, AnimatedAvatarStaysAGifOf64PixelsWithItsDelays) {
  // Ten different delays make a lost, repeated or reordered frame visible in the list compared at
  // the end.
  auto path = write_temp("cat.gif", gif_file(300, 300, {4, 8, 12, 16, 20, 24, 28, 32, 36, 40}));
  auto gif = decoded_result(encode_picked_image(path, 224, 224));
  ASSERT_FALSE(gif.empty());
  EXPECT_LE(gif.size(), ANIMATED_PICK_MAX_BYTES);
  auto screen = gif_screen_size(gif);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->width, 64);
  EXPECT_EQ(screen->height, 64);
  auto reader = GifReader::open(gif, 1 << 20);
  std::vector<int> delays;
  while (reader->next() == GifReader::Step::frame) delays.push_back(reader->delay_cs());
  EXPECT_EQ(delays, (std::vector<int>{4, 8, 12, 16, 20, 24, 28, 32, 36, 40}));
}

TEST(ImagePicker, AnimatedAvatarKeepsItsFirst22Frames) {
  // Flat frames keep the file small, so the cap on frames is reached and not the cap on bytes: 30
  // go in and the last 8 are dropped.
  auto path = write_temp("long.gif", gif_file(40, 40, std::vector<int>(30, 5), true));
  auto gif = decoded_result(encode_picked_image(path, 224, 224));
  auto reader = GifReader::open(gif, 1 << 20);
  ASSERT_TRUE(reader);
  int frames = 0;
  while (reader->next() == GifReader::Step::frame) ++frames;
  EXPECT_EQ(frames, 22);
}

// The first two cases use the same frames as each other and differ in name and target size. The
// third is one pixel past 1200 wide, and the last has a single frame and so nothing to animate.
TEST(ImagePicker, GifsThatCannotStayAnimatedBecomeAJpegOfTheirFirstFrame) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t w, h;
  } cases[] = {
      {"banner.gif", gif_file(300, 300, {10, 10, 10}), 720, 240},
      {"icon.gif", gif_file(300, 300, {10, 10, 10}), 192, 192},
      {"wide.gif", gif_file(1201, 100, {10, 10}), 224, 224},
      {"one.gif", gif_file(50, 50, {10}), 224, 224},
  };
  for (const auto& c : cases) {
    auto out = decoded_result(encode_picked_image(write_temp(c.name, c.bytes), c.w, c.h));
    // The format is checked first because a GIF also decodes to a still picture, so decoding
    // successfully would not prove that a JPEG was produced.
    ASSERT_EQ(sniff_image_format(out).format, ImageFormat::jpeg) << c.name;
    auto image = decode_image_bytes(out, TEXTURE_IMAGE_LIMITS);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(std::uint32_t(image->width), c.w) << c.name;
    EXPECT_EQ(std::uint32_t(image->height), c.h) << c.name;
  }
}

TEST(ImagePicker, TransparentPngLosesItsAlpha) {
  auto rgba = pattern_rgba(50, 50);
  // Stepping by 8 clears the alpha of every second pixel. The width is even, so the clear pixels
  // line up in columns.
  for (std::size_t i = 3; i < rgba.size(); i += 8) rgba[i] = 0;
  auto out = decoded_result(encode_picked_image(write_temp("t.png", png(50, 50, 4, rgba)), 100, 100));
  auto image = decode_image_bytes(out, TEXTURE_IMAGE_LIMITS);
  ASSERT_TRUE(image);
  EXPECT_EQ(source_channels(out), 3);
  EXPECT_LT(out.size(), 17'000u);
}

TEST(ImagePicker, PictureThatNeverFitsItsBudgetGivesNothing) {
  // Random samples barely compress, and a target of 1000 pixels has a budget of 94,000 bytes. The
  // expected answer is no picture, not one over budget.
  auto path = write_temp("noise.bmp", bmp(1000, 1000, 3, noise(1000 * 1000 * 3)));
  EXPECT_FALSE(encode_picked_image(path, 1000, 1000));
}

TEST(ImagePicker, UnreadableOrForeignFilesGiveNothing) {
  std::vector<std::uint8_t> tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0};
  EXPECT_FALSE(encode_picked_image(write_temp("fake.jpg", tiff), 224, 224));
  EXPECT_FALSE(encode_picked_image("/nonexistent/file.png", 224, 224));
  // This file exists but holds zero bytes, unlike the path above, which cannot be opened at all.
  EXPECT_FALSE(encode_picked_image(write_temp("empty.png", {}), 224, 224));
}

TEST(ImagePicker, DialogOffersPhotosAndACancelGivesNothing) {
  OneFileDialog cancelled(std::nullopt);
  EXPECT_FALSE(pick_image_file(cancelled, 224, 224));
  // The dialog stores its arguments before returning, so the title and filter can be checked even
  // though the pick was cancelled.
  EXPECT_EQ(cancelled.title, IMAGE_FILE_DIALOG_TITLE);
  ASSERT_TRUE(cancelled.filter);
  EXPECT_EQ(cancelled.filter->name, "Фото");
  EXPECT_EQ(cancelled.filter->extensions, (std::vector<std::string>{"jpg", "jpeg", "png", "webp", "gif"}));
  OneFileDialog chosen(write_temp("p.png", png(30, 30, 4, pattern_rgba(30, 30))).string());
  EXPECT_TRUE(pick_image_file(chosen, 192, 192));
}

TEST(ImagePicker, AvatarGifTooBigAt64PixelsBecomesAJpeg) {
  // Noise keeps every frame from compressing: 22 frames overflow 52,000 bytes.
  std::vector<std::vector<std::uint8_t>> pixels;
  std::vector<GifEncodeFrame> frames;
  // Each frame has its own seed, so no frame repeats another. There are 22 frames of 64 x 64,
  // matching the frame cap and the GIF size seen above, which leaves the byte limit as the reason
  // for a JPEG.
  for (int i = 0; i < 22; ++i) pixels.push_back(noise(64 * 64 * 4, unsigned(i + 1)));
  for (auto& p : pixels) {
    // Noise would also make alpha random; setting it to 255 keeps every pixel opaque.
    for (std::size_t k = 3; k < p.size(); k += 4) p[k] = 255;
    frames.push_back({p.data(), 10});
  }
  auto path = write_temp("noisy.gif", *encode_looping_gif(64, 64, frames));
  auto out = decoded_result(encode_picked_image(path, 224, 224));
  EXPECT_EQ(sniff_image_format(out).format, ImageFormat::jpeg);
}

TEST(ImagePicker, LanczosResizeKeepsFlatColoursAndAveragesFineDetail) {
  std::vector<std::uint8_t> flat(37 * 23 * 4);
  for (std::size_t i = 0; i < flat.size(); i += 4) {
    flat[i] = 200;
    flat[i + 1] = 30;
    flat[i + 2] = 90;
    flat[i + 3] = 255;
  }
  // Covers shrinking, enlarging and reduction to one pixel. A flat colour stays exact only if the
  // filter weights add up to one, including near the borders where part of the kernel falls
  // outside the picture.
  for (auto [w, h] : {std::pair{10, 7}, std::pair{100, 61}, std::pair{1, 1}}) {
    auto out = resize_lanczos3(flat.data(), 37, 23, w, h);
    ASSERT_EQ(out.size(), std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < out.size(); i += 4) {
      EXPECT_EQ(out[i], 200);
      EXPECT_EQ(out[i + 1], 30);
      EXPECT_EQ(out[i + 2], 90);
      EXPECT_EQ(out[i + 3], 255);
    }
  }
  // One-pixel stripes shrunk eightfold come out as their mean grey.
  std::vector<std::uint8_t> stripes(64 * 64 * 4, 255);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; x += 2)
      for (int c = 0; c < 3; ++c) stripes[(std::size_t(y) * 64 + x) * 4 + c] = 0;
  auto grey = resize_lanczos3(stripes.data(), 64, 64, 8, 8);
  // Even columns are black and odd ones white, so the mean is 127.5. Picking single source pixels
  // instead of averaging would give 0 or 255.
  for (std::size_t i = 0; i < grey.size(); i += 4) EXPECT_NEAR(grey[i], 128, 6);
  // Transparent pixels lend no colour.
  std::vector<std::uint8_t> half(4 * 1 * 4, 0);
  half[0] = 255, half[3] = 255, half[4] = 255, half[7] = 255;  // two red opaque, two clear black
  auto two = resize_lanczos3(half.data(), 4, 1, 2, 1);
  // The filter for the left output pixel also reaches the clear black pixels. A plain average
  // would darken the red, so colour has to be weighted by alpha for it to stay at 255.
  EXPECT_EQ(two[0], 255);
  EXPECT_EQ(two[1], 0);
}
