// The X11 clipboard picture against a real peer: xclip owns the CLIPBOARD
// selection with "image/png" on the test display, small enough for one
// property and large enough for the INCR transfer.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "chat/composer/composer_clipboard.h"
#include "clipboard_peer_x11.h"
#include "media/image_test_files.h"
#include "platform/clipboard_image.h"

namespace {
using namespace std::chrono_literals;

// Fills the colour bytes from a seeded generator and sets bytes 3, 7, 11 and so on, the alpha, to
// 255. The same seed gives the same pixels, so a test can compare what it reads with what it
// wrote.
std::vector<std::uint8_t> noise_rgba(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : rng());
  return rgba;
}

class X11InputClipboardImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    dir_ = std::filesystem::temp_directory_path() / ("kestrune-clip-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The peer goes before the folder that holds the file it was given. After a skipped SetUp
    // there is no peer and the path is empty, and both steps do nothing.
    peer_.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path write_png(const std::vector<std::uint8_t>& rgba, int w, int h) {
    // The counter gives a second picture in the same test a name of its own.
    const auto path = dir_ / ("picture-" + std::to_string(files_++) + ".png");
    EXPECT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4));
    return path;
  }

  // The assertion needs a void function and leaves just this helper, so the test body goes on with
  // the failure recorded.
  void offer(const std::filesystem::path& file, const char* type = "image/png") {
    ASSERT_TRUE(peer_.offer(file, type));
  }

  std::filesystem::path dir_;
  int files_ = 0;
  ClipboardPeer peer_;
};

}  // namespace

TEST_F(X11InputClipboardImage, ASmallPictureArrivesWithItsPixels) {
  const auto rgba = noise_rgba(37, 21, 1);
  offer(write_png(rgba, 37, 21));
  const auto image = read_clipboard_image();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 37);
  EXPECT_EQ(image->height, 21);
  EXPECT_EQ(image->rgba, rgba);
}

TEST_F(X11InputClipboardImage, ALargePictureArrivesWholeThroughIncrementalTransfer) {
  // Noise does not compress: several megabytes, far above one X request.
  const auto rgba = noise_rgba(1600, 1200, 2);
  const auto file = write_png(rgba, 1600, 1200);
  // The colour bytes alone come to 1600 * 1200 * 3 = 5,760,000. This check makes sure that the
  // file really is large before the transfer is judged by it.
  ASSERT_GT(std::filesystem::file_size(file), 4'000'000u);
  offer(file);
  // The first read compares the transferred bytes with the file, the second the decoded pixels, so
  // a failure tells transfer from decoding.
  const auto png = read_clipboard_png(3000ms);
  ASSERT_TRUE(png);
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(png->size(), expected.size());
  EXPECT_TRUE(*png == expected);
  const auto image = read_clipboard_image(3000ms);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgba, rgba);
}

TEST_F(X11InputClipboardImage, TextOnTheClipboardIsNoPicture) {
  const auto file = dir_ / "note.txt";
  std::ofstream(file) << "просто текст";
  offer(file, "UTF8_STRING");
  // offer() polls the selection just for "image/png". For another type it returns right after the
  // start, so xclip needs this time to take the selection.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(read_clipboard_image(1000ms));
}

TEST_F(X11InputClipboardImage, BytesThatAreNoPngGiveNothing) {
  const auto file = dir_ / "fake.png";
  std::ofstream(file) << "not a png at all";
  offer(file, "image/png");
  std::this_thread::sleep_for(300ms);
  // The raw read hands over whatever was offered as "image/png"; it is the decoding step that
  // finds no picture in it.
  EXPECT_TRUE(read_clipboard_png(1000ms));
  EXPECT_FALSE(read_clipboard_image(1000ms));
}

TEST_F(X11InputClipboardImage, APastedPictureThatInflatesToGigabytesIsRefusedAfterItsTransfer) {
  // 3 MB on the clipboard, 3 GiB of pixel data once inflated.
  const auto bomb = test_images::crafted_png(4000, 4000, 6, 8, test_images::deflated_zeros(3ull << 30));
  const auto file = dir_ / "bomb.png";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bomb.data()), static_cast<std::streamsize>(bomb.size()));
  offer(file);
  const auto png = read_clipboard_png(3000ms);
  // The transfer itself must succeed, otherwise the empty result below could come from a failed
  // read and not from the refusal to decode.
  ASSERT_TRUE(png);
  EXPECT_EQ(png->size(), bomb.size());
  EXPECT_FALSE(read_clipboard_image(3000ms));
}
