// The receiving side of video: real H.264 streams of two senders through
// their decoders with loss and reordering, the router's table of decoders,
// the small-picture rules and the shrinking of pictures shown small.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "h264_sps_writer.h"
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
      return VideoDecoderLink(std::move(tx));
    };
  }
  std::vector<std::int64_t> senders() const {
    std::vector<std::int64_t> out;
    for (const Made& m : made) out.push_back(m.sender);
    return out;
  }
};

VideoPacket packet(std::int64_t key) { return VideoPacket{key, {1, 2, 3}}; }

// A store in which the user sees the given screens and cameras (by user id).
std::shared_ptr<VideoFrameStore> store_showing(std::vector<std::int64_t> screens, std::vector<std::int64_t> cameras) {
  auto store = std::make_shared<VideoFrameStore>();
  store->shown_screens = std::move(screens);
  store->shown_cameras = std::move(cameras);
  store->shown_version = 1;
  return store;
}

// The threads of this process with the given name.
// A joined thread can stay listed under /proc for a moment while the kernel
// finishes its exit: the joiner is woken part way through it. A thread that
// has begun to exit carries the kernel's "exiting" flag (PF_EXITING, in the
// flags field of its stat line) from the start, and is no longer counted.
bool task_still_runs(const std::filesystem::path& task) {
  constexpr unsigned long EXITING = 0x4;
  std::ifstream stat(task / "stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return false;
  std::istringstream fields(line.substr(name_end + 1));
  std::string state, field;
  fields >> state;
  for (int i = 0; i < 5; ++i) fields >> field;  // ppid, pgrp, session, tty, tpgid
  unsigned long flags = 0;
  if (!(fields >> flags)) return false;
  return state != "Z" && state != "X" && (flags & EXITING) == 0;
}

int threads_named(const std::string& name) {
  int n = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name && task_still_runs(task.path())) ++n;
  }
  return n;
}

// A received chunk of a one-chunk frame with its SPS edited.
std::vector<std::uint8_t> with_sps(const std::vector<std::uint8_t>& chunk, void (*edit)(H264Sps&)) {
  const std::size_t header = VIDEO_CHUNK_HEADER_BYTES - 1;  // the receiver sees no kind byte
  std::vector<std::uint8_t> out(chunk.begin(), chunk.begin() + std::ptrdiff_t(header));
  const std::vector<std::uint8_t> frame(chunk.begin() + std::ptrdiff_t(header), chunk.end());
  const std::vector<std::uint8_t> edited = rewrite_frame_sps(frame, edit);
  out.insert(out.end(), edited.begin(), edited.end());
  return out;
}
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
  VideoRouteTable table(decoders.spawn(), store_showing({1, 3, 5, 7, 9, 11}, {2, 4, 6, 8, 10}));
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
  // The evicted decoder's queue is closed: its thread ends.
  auto& evicted = decoders.made[1];
  ASSERT_EQ(evicted.sender, -2);
  EXPECT_TRUE(evicted.rx.try_recv());
  EXPECT_TRUE(evicted.rx.finished());
  EXPECT_FALSE(decoders.made[0].rx.finished());
}

TEST(VideoRouter, AnEndedDecoderIsReplacedAndAFullOneDropsThePacket) {
  RecordingDecoders decoders;
  VideoRouteTable table(decoders.spawn(), store_showing({4}, {}));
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
  auto store = store_showing({3}, {5});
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

TEST(VideoRouter, FramesOfSendersTheUserDoesNotSeeMakeNoDecoder) {
  RecordingDecoders decoders;
  auto store = store_showing({3, 4}, {5});  // watching 3 with the extra 4; the camera of 5 subscribed to
  VideoRouteTable table(decoders.spawn(), store);
  auto t = std::chrono::steady_clock::now();
  // A hostile service sends video of a hundred new senders among the seen ones.
  for (std::int64_t k = 100; k < 200; ++k) {
    EXPECT_FALSE(table.route(packet(k), t));
    EXPECT_FALSE(table.route(packet(-k), t));
  }
  // The camera of a watched screen's user and the screen of a camera's user are not seen either.
  EXPECT_FALSE(table.route(packet(-3), t));
  EXPECT_FALSE(table.route(packet(5), t));
  EXPECT_FALSE(table.route(packet(0), t));
  for (std::int64_t k : {3, 4, -5}) EXPECT_TRUE(table.route(packet(k), t)) << k;
  EXPECT_EQ(decoders.senders(), (std::vector<std::int64_t>{3, 4, -5}));

  // The extra is no longer watched: its decoder goes at the next packet of anyone.
  show_video_screens(*store, 3, {});
  EXPECT_TRUE(table.route(packet(3), t));
  EXPECT_FALSE(table.has(4));
  EXPECT_TRUE(decoders.made[1].rx.try_recv());
  EXPECT_TRUE(decoders.made[1].rx.finished());
  EXPECT_FALSE(table.route(packet(4), t));
  EXPECT_EQ(decoders.made.size(), 3u);
}

TEST(VideoRouter, AnEvictedDecoderHasEndedBeforeAnotherStartsAndNoneOutliveTheRouter) {
  // Thirty watched senders, each with a key frame and a full queue behind it:
  // an evicted decoder that went on through its queue would still be running.
  StreamSource source(1, 640, 360, 1);
  source.encode(1, {});
  ASSERT_EQ(source.chunks[0].size(), 1u);
  std::vector<std::int64_t> screens;
  for (std::int64_t k = 1; k <= 30; ++k) screens.push_back(k);
  auto store = store_showing(screens, {});
  auto budget = std::make_shared<VideoDecoderBudget>();
  std::vector<int> live_at_start;
  {
    VideoRouteTable table(
        [&](std::int64_t sender) {
          live_at_start.push_back(threads_named("video-decode"));
          return spawn_video_decoder(sender, store, {}, budget);
        },
        store);
    auto t = std::chrono::steady_clock::now();
    for (int round = 0; round < 3; ++round)
      for (std::int64_t k : screens) {
        t += 1ms;
        for (std::size_t i = 0; i <= VIDEO_DECODER_QUEUE_CAPACITY; ++i)
          table.route(VideoPacket{k, source.chunks[0][0]}, t);
      }
    ASSERT_EQ(live_at_start.size(), 90u);
    EXPECT_LE(*std::max_element(live_at_start.begin(), live_at_start.end()), int(VIDEO_ROUTER_MAX_SENDERS) - 1);
    EXPECT_LE(threads_named("video-decode"), int(VIDEO_ROUTER_MAX_SENDERS));
    EXPECT_LE(budget->used(), VIDEO_ROUTER_MAX_SENDERS * 640 * 368 * 3 / 2 * (VIDEO_MAX_REFERENCE_FRAMES + 2));
  }
  // The table is gone: every decoder thread has been joined and its memory given back.
  EXPECT_EQ(threads_named("video-decode"), 0);
  EXPECT_EQ(budget->used(), 0u);
}

TEST(VideoDecoders, AStreamWhoseSpsAsksTooMuchIsRefusedBeforeADecoderOpens) {
  StreamSource source(3, 640, 360, 1);
  source.encode(3, {});
  for (const auto& frame : source.chunks) ASSERT_EQ(frame.size(), 1u);
  struct Case {
    const char* what;
    void (*edit)(H264Sps&);
    bool decoded;
  } cases[] = {
      {"as sent", [](H264Sps&) {}, true},
      {"four reference frames", [](H264Sps& s) { s.max_num_ref_frames = VIDEO_MAX_REFERENCE_FRAMES; }, true},
      {"sixteen reference frames", [](H264Sps& s) { s.max_num_ref_frames = 16; }, false},
      {"wider than 3840", [](H264Sps& s) { s.pic_width_in_mbs = 241; }, false},
      {"taller than 2160", [](H264Sps& s) { s.pic_height_in_map_units = 136; }, false},
      {"cropped below 16 lines", [](H264Sps& s) { s.pic_height_in_map_units = 1, s.cropping = true, s.crop_bottom = 1; },
       false},
      {"cropped away", [](H264Sps& s) { s.cropping = true, s.crop_right = 1000; }, false},
      {"4:4:4", [](H264Sps& s) { s.profile_idc = 244, s.chroma_format_idc = 3; }, false},
      {"10 bits", [](H264Sps& s) { s.profile_idc = 110, s.bit_depth_luma = 10; }, false},
  };
  for (const Case& c : cases) {
    VideoReassembly state;
    std::optional<I420Picture> picture = reassemble_video_chunk(state, 3, with_sps(source.chunks[0][0], c.edit), true);
    EXPECT_EQ(picture.has_value(), c.decoded) << c.what;
    EXPECT_EQ(state.decoder != nullptr, c.decoded) << c.what;
    EXPECT_EQ(state.budget->used() != 0, c.decoded) << c.what;
  }

  // A running stream that brings a hostile SPS later loses its decoder before the codec reads it.
  VideoReassembly state;
  ASSERT_TRUE(reassemble_video_chunk(state, 3, source.chunks[0][0], true));
  std::vector<std::uint8_t> next = source.chunks[1][0];
  const std::vector<std::uint8_t> hostile = write_h264_sps([] {
    H264Sps s;
    s.profile_idc = 66;
    s.max_num_ref_frames = 16;
    s.pic_width_in_mbs = 40;
    s.pic_height_in_map_units = 23;
    return s;
  }());
  next.insert(next.begin() + VIDEO_CHUNK_HEADER_BYTES - 1, {0, 0, 0, 1});
  next.insert(next.begin() + VIDEO_CHUNK_HEADER_BYTES + 3, hostile.begin(), hostile.end());
  EXPECT_FALSE(reassemble_video_chunk(state, 3, next, true));
  EXPECT_EQ(state.decoder, nullptr);
  EXPECT_EQ(state.budget->used(), 0u);
}

TEST(VideoDecoders, DecodersShareOneMemoryBudget) {
  StreamSource source(3, 640, 360, 1);
  source.encode(1, {});
  const std::uint64_t one = 640 * 368 * 3 / 2 * 3;  // the own encoder's single reference frame
  auto budget = std::make_shared<VideoDecoderBudget>(one + one / 2);
  auto first = std::make_unique<VideoReassembly>();
  VideoReassembly second;
  first->budget = second.budget = budget;
  ASSERT_TRUE(reassemble_video_chunk(*first, 3, source.chunks[0][0], true));
  EXPECT_EQ(budget->used(), one);
  EXPECT_FALSE(reassemble_video_chunk(second, 4, source.chunks[0][0], true)) << "over the budget";
  EXPECT_EQ(second.decoder, nullptr);
  first.reset();
  EXPECT_EQ(budget->used(), 0u);
  second.chunks = ChunkAssembler{};
  EXPECT_TRUE(reassemble_video_chunk(second, 4, source.chunks[0][0], true)) << "room again once the first went";
}

TEST(VideoDecoders, TheLastPacketThatCompletesAPictureIsFoundAmongThoseWaiting) {
  auto chunk = [](std::uint8_t index, std::uint8_t count, std::uint8_t version = VIDEO_CHUNK_VERSION) {
    return VideoPacket{3, {'K', 'S', version, 0, index, count, 1, 0, 0, 0, 0, 0, 0, 1, 0x65}};
  };
  const VideoPacket jpeg{3, {0xFF, 0xD8, 0xFF, 0xE0}};
  struct Case {
    const char* what;
    std::vector<VideoPacket> packets;
    std::optional<std::size_t> end;
  } cases[] = {
      {"nothing waits", {}, std::nullopt},
      {"one whole frame", {chunk(0, 1)}, 0},
      {"two frames, the second of two chunks", {chunk(0, 1), chunk(0, 2), chunk(1, 2)}, 2},
      {"a frame whose rest has not come", {chunk(0, 1), chunk(0, 3), chunk(1, 3)}, 0},
      {"a whole JPEG after a frame", {chunk(0, 1), jpeg}, 1},
      {"a last chunk of another version", {chunk(0, 1), chunk(0, 2), chunk(1, 2, 0x02)}, 0},
      {"only the start of a frame", {chunk(0, 2)}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(last_frame_end(c.packets), c.end) << c.what;
}

// A decoder that fell behind finds several frames waiting: it decodes them
// all (the later ones refer to the earlier) and stores only the newest
// picture, which is the sender's newest picture, not a broken one. The
// sender had left pictures out before encoding them (for a busy path): the
// frames it did encode are consecutive and decode one after the other.
TEST(VideoDecoders, ABatchOfWaitingFramesIsDecodedWholeAndOnlyTheNewestPictureStored) {
  StreamSource screen(3, 640, 360, 1);
  // Pictures 2, 3 and 6 were left out before the encoder saw them.
  for (int step : {0, 1, 4, 5, 7, 8, 9, 10}) {
    screen.clock += 33ms;
    auto result = fit_and_encode_frame(*screen.encoder, moving_picture(640, 360, step, 1), 640, 360, screen.clock);
    auto* frame = std::get_if<EncodedFrame>(&result);
    ASSERT_TRUE(frame) << step;
    screen.sources.push_back(screen.encoder->yuv);
    std::vector<std::vector<std::uint8_t>> received;
    for (auto& chunk : split_video_frame(*frame, MEDIA_KIND_SCREEN)) received.emplace_back(chunk.begin() + 1, chunk.end());
    screen.chunks.push_back(std::move(received));
  }
  auto store = store_showing({3}, {});
  VideoDecoderState state;
  state.sender = 3;
  const std::atomic<bool> stop{false};
  auto batch_of = [&](int from, int to) {
    std::vector<VideoPacket> batch;
    for (int i = from; i < to; ++i)
      for (auto& chunk : screen.chunks[std::size_t(i)]) batch.push_back(VideoPacket{3, chunk});
    return batch;
  };
  struct Round {
    int from, to;
  } rounds[] = {{0, 1}, {1, 5}, {5, 6}, {6, 8}};
  for (const Round& r : rounds) {
    const auto batch = batch_of(r.from, r.to);
    EXPECT_EQ(decode_video_batch(state, batch, *store, stop), 1) << r.from;
    std::lock_guard held(store->lock);
    ASSERT_TRUE(store->frames.contains(3)) << r.from;
    EXPECT_GT(luma_psnr(store->frames[3], screen.sources[std::size_t(r.to - 1)]), 30.0) << r.from;
    store->frames.clear();
  }
  EXPECT_EQ(store->replaced, 0u);  // the older pictures of a batch never reached the store
}

TEST(VideoDecoders, APictureTheInterfaceHasNotTakenIsReplacedAndCounted) {
  StreamSource screen(3, 640, 360, 1);
  screen.encode(3, {});
  auto store = store_showing({3}, {});
  VideoDecoderState state;
  state.sender = 3;
  for (int i = 0; i < 3; ++i)
    for (auto& chunk : screen.chunks[std::size_t(i)]) decode_video_packet(state, chunk, *store, VideoClock::now());
  std::lock_guard held(store->lock);
  ASSERT_EQ(store->frames.size(), 1u);
  EXPECT_GT(luma_psnr(store->frames[3], screen.sources[2]), 30.0);
  EXPECT_EQ(store->replaced, 2u);
}
