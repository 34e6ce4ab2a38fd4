// Shares with a camera: the inset over a window share, decoded by ffmpeg,
// carries its ring at the place the layout computes; a camera that the
// preview holds reads as unavailable without ending the share; a camera as
// the share's own source sends camera video.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "media/video_frame_store.h"
#include "platform/camera.h"
#include "share_fixtures.h"
#include "video/camera_inset.h"
#include "video/frame_fit.h"
#include "video/screen_session.h"
#include "video/video_chunk.h"

namespace {
using namespace std::chrono_literals;

constexpr std::uint32_t WINDOW_W = 1600, WINDOW_H = 900;

UiEventSink quiet_sink() {
  auto [tx, rx] = make_ui_event_channel();
  return UiEventSink{tx, std::make_shared<VideoFrameStore>(), [] {}};
}

// A window large enough for a 1080p share.
class BigWindow : public ShareableWindow {
 public:
  BigWindow() : ShareableWindow(WINDOW_W, WINDOW_H, "Окно с камерой", 0x204080) {}
};

ShareSource camera_source(const char* id) { return ::camera_source("Синтетическая камера", id); }

class CameraShare : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  }
};
}  // namespace

TEST_F(CameraShare, InsetRingIsAtTheComputedRectangleOfTheDecodedShare) {
  BigWindow window;
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  ShareComposition composition;
  composition.camera = camera_source("synthetic:bgr24");
  composition.layout = PipLayout{0, 3, 40};
  auto session = start_screen_share(window.source(), ShareQuality{1080, 30, 16, false, false, false}, tx, quiet_sink(),
                                    false, composition);
  // Until the camera's first picture the inset waits under the camera's name.
  auto status = composition_camera_status(*session);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text, "Ожидаем · Синтетическая камера");
  set_share_has_viewers(*session, true);
  ASSERT_TRUE(wait_for([&] { return composition_camera_status(*session)->text == "Синтетическая камера"; }, 5s));

  // Everything sent from here on is one H.264 stream; keep it from a key frame.
  std::vector<std::uint8_t> stream;
  bool keyed = false;
  const auto until = std::chrono::steady_clock::now() + 2500ms;
  request_share_key_frame(*session);
  while (std::chrono::steady_clock::now() < until) {
    auto command = rx.try_recv();
    if (!command) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    auto* chunk = queued_video_chunk(*command);
    if (!chunk || chunk->size() <= VIDEO_CHUNK_HEADER_BYTES || (*chunk)[0] != MEDIA_KIND_SCREEN) continue;
    keyed = keyed || (*chunk)[4] == 1;
    if (keyed) stream.insert(stream.end(), chunk->begin() + VIDEO_CHUNK_HEADER_BYTES, chunk->end());
  }
  session.reset();
  ASSERT_TRUE(keyed);

  const auto dir = std::filesystem::temp_directory_path() / ("kestrune-inset-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto h264 = dir / "share.h264", rgb = dir / "last.rgb";
  std::ofstream(h264, std::ios::binary)
      .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
  const std::string command = "/usr/bin/ffmpeg -y -loglevel error -f h264 -i '" + h264.string() +
                              "' -f rawvideo -pix_fmt rgb24 '" + rgb.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(rgb, std::ios::binary);
  std::vector<std::uint8_t> picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  // The last decoded frame.
  const std::size_t frame_bytes = std::size_t(WINDOW_W) * WINDOW_H * 3;
  ASSERT_GE(picture.size(), frame_bytes);
  ASSERT_EQ(picture.size() % frame_bytes, 0u);
  picture.erase(picture.begin(), picture.end() - std::ptrdiff_t(frame_bytes));

  // 40 % of 1600 over a 640 x 360 camera: 640 x 360 at the bottom right,
  // margin 20, corner radius 27, border 4.
  const auto place = place_inset(WINDOW_W, WINDOW_H, 640, 360, composition.layout);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->x, 940u);
  EXPECT_EQ(place->y, 520u);
  EXPECT_EQ(place->border, 4u);
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &picture[(std::size_t(y) * WINDOW_W + x) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  auto near = [](std::array<int, 3> a, std::array<int, 3> b, int tolerance) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
  };
  const std::array<int, 3> ring{0xB6, 0xCF, 0xFA};
  const std::uint32_t K = place->radius;
  int ring_pixels = 0, ring_hits = 0;
  // The straight parts of the ring: top and bottom rows, left and right columns.
  for (std::uint32_t i = K + 4; i + K + 4 < place->width; i += 7) {
    for (std::uint32_t y : {place->y + 1, place->y + 2, place->y + place->height - 3, place->y + place->height - 2}) {
      ++ring_pixels;
      ring_hits += near(pixel(place->x + i, y), ring, 14);
    }
  }
  for (std::uint32_t j = K + 4; j + K + 4 < place->height; j += 7) {
    for (std::uint32_t x : {place->x + 1, place->x + 2, place->x + place->width - 3, place->x + place->width - 2}) {
      ++ring_pixels;
      ring_hits += near(pixel(x, place->y + j), ring, 14);
    }
  }
  EXPECT_GE(ring_hits, ring_pixels * 95 / 100) << ring_hits << " of " << ring_pixels;
  // Inside: the camera's bars (white at 75 %, then red as the sixth bar);
  // outside the ring and the rounded corner: the window.
  EXPECT_TRUE(near(pixel(place->x + 40, place->y + 100), {191, 191, 191}, 14));
  EXPECT_TRUE(near(pixel(place->x + 5 * 80 + 40, place->y + 100), {191, 0, 0}, 20));
  EXPECT_TRUE(near(pixel(place->x - 6, place->y + 100), {0x20, 0x40, 0x80}, 14));
  EXPECT_TRUE(near(pixel(place->x + 1, place->y + 1), {0x20, 0x40, 0x80}, 20));  // the rounded corner
}

TEST_F(CameraShare, ACameraThePreviewHoldsReadsUnavailableAndTheShareGoesOn) {
  BigWindow window;
  ShareComposition composition;
  composition.camera = camera_source("synthetic:yuyv");
  auto preview = start_share_preview(window.source(), false, quiet_sink(), composition);
  ASSERT_TRUE(wait_for([&] { return composition_camera_status(*preview)->text == "Синтетическая камера"; }, 5s));

  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  auto share = start_screen_share(window.source(), ShareQuality{720, 30, 4, false, false, false}, tx, quiet_sink(),
                                  false, composition);
  set_share_has_viewers(*share, true);
  ASSERT_TRUE(wait_for([&] { return composition_camera_status(*share)->failed; }, 5s));
  EXPECT_EQ(composition_camera_status(*share)->text, "Камера недоступна");
  EXPECT_TRUE(share->state->running.load());
  // The video goes on without the inset.
  rx.try_recv();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(wait_for([&] { return rx.waiting() > 0; }, 3s));
  EXPECT_TRUE(share->state->running.load());

  // Once the preview lets the camera go, the inset can be started again.
  preview.reset();
  std::this_thread::sleep_for(300ms);
  start_composition_camera(*share, camera_source("synthetic:yuyv"), PipLayout{});
  EXPECT_TRUE(wait_for([&] { return composition_camera_status(*share)->text == "Синтетическая камера"; }, 5s));
  stop_composition_camera(*share);
  EXPECT_FALSE(composition_camera_status(*share));
}

TEST_F(CameraShare, ACameraSourceSendsCameraVideo) {
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  auto session = start_screen_share(camera_source("synthetic:nv12"), ShareQuality{2160, 60, 4, true, false, true}, tx,
                                    quiet_sink(), false, {});
  // A camera is limited to 1080 lines at 30 fps, without screen-content encoding or sound.
  const ShareQuality q = share_quality(*session);
  EXPECT_EQ(q.height, 1080u);
  EXPECT_EQ(q.fps, 30u);
  EXPECT_FALSE(q.slides);
  EXPECT_FALSE(q.sound);
  set_share_has_viewers(*session, true);
  std::optional<NetCommand> first;
  ASSERT_TRUE(wait_for([&] { return bool(first = rx.try_recv()); }, 5s));
  auto* chunk = queued_video_chunk(*first);
  ASSERT_TRUE(chunk);
  EXPECT_EQ((*chunk)[0], MEDIA_KIND_CAMERA);
  EXPECT_EQ((*chunk)[4], 1);
}
