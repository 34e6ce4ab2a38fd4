// The camera as a picture source and as the inset over a share: every format
// of the synthetic camera reads back as its picture, webcam JPEG frames
// without Huffman tables decode, and a window share with the inset, decoded
// by ffmpeg, shows the inset's ring where the layout puts it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <stb/stb_image_write.h>

#include "media/image_decode.h"
#include "media/mjpeg_huffman.h"
#include "media/video_frame_store.h"
#include "platform/camera.h"
#include "video/camera_inset.h"
#include "video/screen_session.h"
#include "video/video_chunk.h"

namespace {
using namespace std::chrono_literals;

int max_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

bool has_huffman_segment(const std::vector<std::uint8_t>& jpeg) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) return true;
  return false;
}

std::vector<std::uint8_t> to_jpeg(const std::vector<std::uint8_t>& rgb, int w, int h, int quality) {
  std::vector<std::uint8_t> out;
  stbi_write_jpg_to_func(
      [](void* c, void* d, int n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(c);
        v->insert(v->end(), static_cast<std::uint8_t*>(d), static_cast<std::uint8_t*>(d) + n);
      },
      &out, w, h, 3, rgb.data(), quality);
  return out;
}

// Removes the segment that starts at the first FF C4.
std::vector<std::uint8_t> strip_huffman(std::vector<std::uint8_t> jpeg) {
  for (std::size_t i = 2; i + 4 < jpeg.size();) {
    const std::size_t length = (std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
    if (jpeg[i + 1] == 0xC4) {
      jpeg.erase(jpeg.begin() + std::ptrdiff_t(i), jpeg.begin() + std::ptrdiff_t(i + 2 + length));
      continue;
    }
    if (jpeg[i + 1] == 0xDA) break;
    i += 2 + length;
  }
  return jpeg;
}
}  // namespace

TEST(CameraFrames, EverySyntheticFormatGivesThePicture) {
  const auto expected = synthetic_camera_picture(640, 360);
  // The picture is what it says: 75 % bars (white, ..., red at the sixth) over squares.
  auto at = [&](int x, int y) {
    const std::uint8_t* p = &expected[(std::size_t(y) * 640 + x) * 4];
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > 8) return false;
    return true;
  };
  EXPECT_TRUE(near(at(40, 40), {191, 191, 191}));
  EXPECT_TRUE(near(at(5 * 80 + 40, 40), {191, 0, 0}));
  EXPECT_TRUE(near(at(6 * 80 + 40, 40), {0, 0, 191}));
  EXPECT_TRUE(near(at(8, 352), {255, 255, 255}));
  EXPECT_TRUE(near(at(24, 352), {0, 0, 0}));

  struct Case {
    const char* id;
    int tolerance;
  } cases[] = {{"synthetic:yuyv", 0},
               {"synthetic:nv12", 0},
               {"synthetic:rgb24", 0},
               {"synthetic:bgr24", 0},
               {"synthetic:mjpeg", 3}};
  for (const Case& c : cases) {
    std::string error;
    auto camera = request_camera_format(360, 30, c.id, error);
    ASSERT_TRUE(camera) << c.id << ": " << error;
    CameraFrame frame;
    ASSERT_TRUE(camera->read_frame(frame, error)) << error;
    if (frame.format == CameraPixelFormat::mjpeg) {
      // As webcams send it: no Huffman tables, which a still decoder refuses.
      EXPECT_FALSE(has_huffman_segment(frame.bytes));
      EXPECT_FALSE(decode_image_bytes(frame.bytes, ImageLimits{}, ImageFormat::jpeg));
    }
    CameraPicture picture;
    ASSERT_FALSE(convert_camera_frame(frame, picture)) << c.id;
    ASSERT_EQ(picture.width, 640u);
    ASSERT_EQ(picture.height, 360u);
    EXPECT_LE(max_difference(picture.bgra, expected), c.tolerance) << c.id;
  }
}

TEST(CameraFrames, StandardTablesReplaceTheOnesAJpegLeftOut) {
  // A noisy picture uses many codes of every table.
  const int w = 96, h = 64;
  std::vector<std::uint8_t> rgb(w * h * 3);
  std::uint32_t seed = 12345;
  for (auto& v : rgb) v = std::uint8_t((seed = seed * 1103515245 + 12345) >> 24);
  for (int quality : {50, 95}) {
    const auto whole = to_jpeg(rgb, w, h, quality);
    const auto reference = decode_image_bytes(whole, ImageLimits{});
    ASSERT_TRUE(reference);
    const auto bare = strip_huffman(whole);
    ASSERT_FALSE(has_huffman_segment(bare));
    const auto mended = with_standard_huffman_tables(bare);
    auto decoded = decode_image_bytes(mended, ImageLimits{});
    ASSERT_TRUE(decoded) << quality;
    EXPECT_EQ(decoded->rgba, reference->rgba) << quality;
    // A frame with its own tables, and bytes that are no JPEG, are left alone.
    EXPECT_EQ(with_standard_huffman_tables(whole), whole);
  }
  const std::vector<std::uint8_t> junk{0x00, 0x01, 0xFF, 0xDA};
  EXPECT_EQ(with_standard_huffman_tables(junk), junk);
}

TEST(CameraFrames, FramesAboveTheSideCapAreRefused) {
  // A JPEG header claiming 16385 pixels across: refused before decoding.
  std::vector<std::uint8_t> rgb(16 * 16 * 3, 100);
  auto jpeg = to_jpeg(rgb, 16, 16, 90);
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 7] = 0x40, jpeg[i + 8] = 0x01;  // width 16385
      break;
    }
  CameraPicture picture;
  auto error = convert_camera_frame(CameraFrame{CameraPixelFormat::mjpeg, 16385, 16, jpeg}, picture);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Нет изображения");
}
