// The camera facility without a device: how a mode is chosen, the synthetic
// camera's one-stream-at-a-time rule, and the frame reader's bounds.
#include <gtest/gtest.h>

#include <thread>

#include "platform/camera.h"

namespace {
using F = CameraPixelFormat;
}

TEST(CameraModes, NearestSizeThenRateThenMjpeg) {
  const std::vector<CameraMode> modes{{F::yuyv, 1280, 720, 10}, {F::yuyv, 640, 480, 30}, {F::mjpeg, 640, 480, 30},
                                      {F::yuyv, 640, 360, 15},  {F::yuyv, 640, 360, 30}, {F::mjpeg, 1920, 1080, 30}};
  struct Case {
    CameraRequest request;
    CameraMode expected;
  } cases[] = {
      {{false, 640, 360, 30}, {F::yuyv, 640, 360, 30}},    // exact
      {{false, 640, 360, 20}, {F::yuyv, 640, 360, 15}},    // nearest rate (15 before 30 by distance 5 < 10)
      {{false, 640, 480, 30}, {F::mjpeg, 640, 480, 30}},   // a tie goes to MJPEG
      {{false, 1280, 720, 30}, {F::yuyv, 1280, 720, 10}},  // size before rate
      {{false, 3840, 2160, 60}, {F::mjpeg, 1920, 1080, 30}},
      {{true, 0, 0, 0}, {F::yuyv, 1280, 720, 10}},  // no wish: the first
  };
  for (const Case& c : cases) EXPECT_EQ(choose_camera_mode(modes, c.request), c.expected) << c.request.width;
  EXPECT_FALSE(choose_camera_mode({}, {true}));
}

TEST(SyntheticCamera, OneStreamAtATimeAndBusyIsNotAFailure) {
  std::string error;
  auto first = open_camera("synthetic:yuyv", {false, 640, 360, 30}, error);
  auto second = open_camera("synthetic:yuyv", {false, 640, 360, 30}, error);
  ASSERT_TRUE(first && second) << error;
  ASSERT_TRUE(first->start(error)) << error;
  EXPECT_FALSE(second->start(error));
  EXPECT_EQ(error, "Камера недоступна");
  // Another format of the synthetic camera is another device.
  auto other = open_camera("synthetic:nv12", {false, 640, 360, 30}, error);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->start(error)) << error;
  first.reset();
  EXPECT_TRUE(second->start(error)) << error;
  CameraFrame frame;
  ASSERT_TRUE(second->read_frame(frame, error)) << error;
  EXPECT_EQ(frame.format, F::yuyv);
  EXPECT_EQ(frame.width, 640u);
  EXPECT_EQ(frame.height, 360u);
  EXPECT_EQ(frame.bytes.size(), 640u * 360 * 2);
  EXPECT_FALSE(open_camera("synthetic:h264", {true}, error));
  EXPECT_FALSE(open_camera("/etc/passwd", {true}, error));
}

TEST(SyntheticCamera, AnInterruptEndsTheWaitingReadAndEveryLaterOne) {
  std::string error;
  auto camera = open_camera("synthetic:yuyv", {false, 640, 360, 15}, error);
  ASSERT_TRUE(camera) << error;
  ASSERT_TRUE(camera->start(error)) << error;
  CameraFrame frame;
  ASSERT_TRUE(camera->read_frame(frame, error)) << error;
  // The next read waits for the camera's next frame time; the interrupt
  // comes from another thread, as a stopping share's does.
  std::thread stopper([&] { camera->interrupt(); });
  bool any_after = false;
  for (int i = 0; i < 100 && !any_after; ++i) any_after = !camera->read_frame(frame, error);
  stopper.join();
  EXPECT_TRUE(any_after) << "reads go on after the interrupt";
  EXPECT_FALSE(camera->read_frame(frame, error));
  EXPECT_EQ(error, "Нет изображения");
  // The stream can still be stopped and the device taken by another.
  camera.reset();
  auto next = open_camera("synthetic:yuyv", {false, 640, 360, 15}, error);
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->start(error)) << error;
}

TEST(CameraFrames, ShortOrOversizedFramesAreRefused) {
  struct Case {
    CameraFrame frame;
    bool readable;
  } cases[] = {
      {{F::yuyv, 4, 2, std::vector<std::uint8_t>(16)}, true},
      {{F::yuyv, 4, 2, std::vector<std::uint8_t>(15)}, false},
      {{F::yuyv, 3, 2, std::vector<std::uint8_t>(16)}, false},  // YUYV pairs need an even width
      {{F::nv12, 4, 2, std::vector<std::uint8_t>(12)}, true},
      {{F::nv12, 4, 2, std::vector<std::uint8_t>(11)}, false},
      {{F::rgb24, 4, 2, std::vector<std::uint8_t>(24)}, true},
      {{F::bgr24, 4, 2, std::vector<std::uint8_t>(23)}, false},
      {{F::rgb24, 0, 2, {}}, false},
      {{F::rgb24, 16384, 1, std::vector<std::uint8_t>(16384 * 3)}, true},
      {{F::rgb24, 16385, 1, std::vector<std::uint8_t>(16385 * 3)}, false},
      {{F::mjpeg, 4, 2, std::vector<std::uint8_t>(100)}, false},  // JPEG is the image decoder's
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bgra;
    EXPECT_EQ(decode_camera_frame_bgra(c.frame, bgra), c.readable) << c.frame.width << " " << c.frame.bytes.size();
    if (c.readable) {
      EXPECT_EQ(bgra.size(), std::size_t(c.frame.width) * c.frame.height * 4);
    }
  }
}
