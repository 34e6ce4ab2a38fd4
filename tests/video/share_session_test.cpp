// Share sessions on the test display: how a session ends when its window
// goes (before or during the capture), what it queues with and without
// viewers, and how the status reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "share_fixtures.h"
#include "video/screen_session.h"
#include "video/video_chunk.h"
#include "video/video_reassembly.h"

namespace {
using namespace std::chrono_literals;

// The window a session shares, closed by some tests while it runs.
class TestWindow : public ShareableWindow {
 public:
  TestWindow() : ShareableWindow(400, 300, "Показываемое окно", 0x208040) {}
};

class ShareSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  }
  ShareQuality quality() const { return ShareQuality{720, 30, 2, false, false, false}; }
};

}  // namespace

TEST_F(ShareSession, WindowClosedDuringTheShareEndsItWithTheNotice) {
  TestWindow window;
  EngineEvents events;
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  auto session = start_screen_share(window.source(), quality(), tx, events.sink, false, {});
  EXPECT_EQ(share_status_text(*session), "Ожидаем зрителей · передача приостановлена");
  ASSERT_TRUE(set_share_has_viewers(*session, true));
  EXPECT_FALSE(set_share_has_viewers(*session, true));
  // Frames go out, the first a key frame of the whole window.
  std::optional<NetCommand> first;
  for (int i = 0; i < 300 && !first; ++i) {
    first = rx.try_recv();
    if (!first) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(first);
  auto* chunk = queued_video_chunk(*first);
  ASSERT_TRUE(chunk);
  ASSERT_GT(chunk->size(), VIDEO_CHUNK_HEADER_BYTES);
  EXPECT_EQ((*chunk)[0], MEDIA_KIND_SCREEN);
  EXPECT_EQ((*chunk)[4], 1);  // key frame
  EXPECT_EQ(std::vector<std::uint8_t>(chunk->begin() + 7, chunk->begin() + 11),
            (std::vector<std::uint8_t>{1, 0, 0, 0}));  // frame id 1

  window.close();
  auto end = events.next("screen_end");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["id"], session->state->serial);
  EXPECT_EQ((*end)["message"], "Источник закрыт. Показ остановлен.");
  EXPECT_FALSE(session->state->running.load());
}

TEST_F(ShareSession, WindowOfAnotherOwnerIsRefusedBeforeTheCapture) {
  TestWindow window;
  EngineEvents events;
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  ShareSource source = window.source();
  source.process_id += 1;  // the window changed hands since the list was made
  auto session = start_screen_share(source, quality(), tx, events.sink, false, {});
  auto end = events.next("screen_end");
  ASSERT_TRUE(end);
  EXPECT_EQ((*end)["message"], "Не удалось продолжить показ. Окно закрыто");
}

TEST_F(ShareSession, NothingIsQueuedWithoutViewersAndReleasingPostsNoEnd) {
  TestWindow window;
  EngineEvents events;
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  auto session = start_screen_share(window.source(), quality(), tx, events.sink, false, {});
  const std::uint64_t serial = session->state->serial;
  // The preview still comes: the interface asks, the sender answers.
  std::optional<PreviewFrame> preview;
  for (int i = 0; i < 200 && !preview; ++i) {
    preview = take_preview_frame(*session);
    if (!preview) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 266u);  // 400 x 300 into 380 x 200
  EXPECT_EQ(preview->height, 200u);
  EXPECT_FALSE(rx.try_recv());
  set_share_paused(*session, true);
  EXPECT_EQ(share_status_text(*session), "Пауза · видео и звук отключены");
  session.reset();
  EXPECT_FALSE(events.next("screen_end", 300ms));
  EXPECT_GT(serial, 0u);
}

namespace {
std::uint32_t chunk_frame_id(const std::vector<std::uint8_t>& chunk) {
  return std::uint32_t(chunk[7]) | std::uint32_t(chunk[8]) << 8 | std::uint32_t(chunk[9]) << 16 |
         std::uint32_t(chunk[10]) << 24;
}
}  // namespace

// The network may write one frame while the next waits, no more: while the
// first frame has not left (its chunks wait unread, as behind a socket that
// cannot write), the key frame due after two seconds still goes out behind
// it, but the one due after four is left out instead of queued. Once the
// path is free, the left-out picture goes out as the next frame of the same
// stream, and the receiver decodes it after the others.
TEST_F(ShareSession, APictureIsLeftOutWhileTwoFramesHaveNotLeft) {
  TestWindow window;
  EngineEvents events;
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  auto session = start_screen_share(window.source(), quality(), tx, events.sink, false, {});
  set_share_has_viewers(*session, true);
  std::vector<NetCommand> held;
  auto collect = [&] {
    while (auto command = rx.try_recv()) held.push_back(std::move(*command));
    return !held.empty();
  };
  ASSERT_TRUE(wait_for(collect, 5s));
  std::this_thread::sleep_for(4500ms);
  collect();
  VideoReassembly receiver;
  std::optional<I420Picture> picture;
  for (const NetCommand& command : held) {
    const auto* chunk = queued_video_chunk(command);
    ASSERT_TRUE(chunk);
    EXPECT_LE(chunk_frame_id(*chunk), 2u);  // nothing behind the second frame
    picture = reassemble_video_chunk(receiver, 1, std::vector<std::uint8_t>(chunk->begin() + 1, chunk->end()), true);
  }
  ASSERT_TRUE(picture);
  EXPECT_EQ(chunk_frame_id(*queued_video_chunk(held.back())), 2u);

  held.clear();  // both frames have left
  ASSERT_TRUE(wait_for(collect, 1500ms));
  const auto* next = queued_video_chunk(held.front());
  ASSERT_TRUE(next);
  EXPECT_EQ(chunk_frame_id(*next), 3u);
  for (const NetCommand& command : held)
    if (const auto* chunk = queued_video_chunk(command); chunk && chunk_frame_id(*chunk) == 3)
      picture = reassemble_video_chunk(receiver, 1, std::vector<std::uint8_t>(chunk->begin() + 1, chunk->end()), true);
  ASSERT_TRUE(picture);
  const RgbaImage rgba = i420_to_rgba(*picture);
  ASSERT_EQ(rgba.width, 400);
  const std::uint8_t* centre = &rgba.rgba[(std::size_t(150) * 400 + 200) * 4];
  EXPECT_NEAR(centre[0], 0x20, 8);
  EXPECT_NEAR(centre[1], 0x80, 8);
  EXPECT_NEAR(centre[2], 0x40, 8);
}

TEST(ShareLabels, MonitorsAndTheRunningShareShowOnlyWhatIsKnown) {
  EXPECT_EQ(monitor_source_label(1, 1920, 1080, "DELL U2415"), "Экран 1   ·   1920 × 1080   ·   DELL U2415");
  EXPECT_EQ(monitor_source_label(2, 1280, 1024, ""), "Экран 2   ·   1280 × 1024");
  struct Case {
    bool reduced;
    double fps, mbps;
    const char* line;
  } cases[] = {
      {false, 29.6, 4.26, "1080p · 30 к/с · 4.3 Мбит/с"},
      {true, 1.0, 0.5, "авто · 1080p · 1 к/с · 0.5 Мбит/с"},
      {false, 0.49, 0.04, "1080p · 0.0 Мбит/с"},  // a still window: no "0 к/с"
      {false, 0.0, 0.0, "1080p · 0.0 Мбит/с"},
  };
  for (const Case& c : cases) EXPECT_EQ(share_status_line(c.reduced, 1080, c.fps, c.mbps), c.line) << c.fps;
}
