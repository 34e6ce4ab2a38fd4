// The chunk format byte by byte, the reassembly rules, and a real H.264
// stream through the reassembler with chunks lost on the way.
#include <gtest/gtest.h>

#include <numeric>

#include "video/share_encoder.h"
#include "video/video_chunk.h"
#include "video/video_reassembly.h"
#include "media/image_test_files.h"

namespace {

// The bytes follow a fixed pattern, so a second call with the same length rebuilds the expected
// payload. From four bytes up the frame opens with the start code 0 0 0 1; a shorter one keeps the
// bare pattern, so length 1 gives just the byte 3.
EncodedFrame frame_of(std::size_t length, std::uint32_t id, bool key) {
  EncodedFrame f;
  f.bytes.resize(length);
  for (std::size_t i = 0; i < length; ++i) f.bytes[i] = std::uint8_t(i * 7 + 3);
  if (length >= 4) f.bytes[0] = f.bytes[1] = f.bytes[2] = 0, f.bytes[3] = 1;
  f.frame_id = id;
  f.key = key;
  return f;
}

// A chunk as the receiver sees it: without the kind byte.
std::vector<std::uint8_t> received(const std::vector<std::uint8_t>& chunk) {
  return std::vector<std::uint8_t>(chunk.begin() + 1, chunk.end());
}

}  // namespace

TEST(VideoChunks, FramesAreCutIntoAtMostSixChunksOf480000Bytes) {
  struct Case {
    std::size_t length;
    // Expected payload size of each chunk, in order. An empty list means the frame yields no
    // chunks, as for zero bytes and for one byte more than 6 × 480'000 = 2'880'000.
    std::vector<std::size_t> payloads;
  } cases[] = {
      {0, {}},
      {1, {1}},
      {480'000, {480'000}},
      {480'001, {480'000, 1}},
      {960'001, {480'000, 480'000, 1}},
      {2'880'000, {480'000, 480'000, 480'000, 480'000, 480'000, 480'000}},
      {2'880'001, {}},
  };
  for (const auto& c : cases) {
    auto chunks = split_video_frame(frame_of(c.length, 5, false), MEDIA_KIND_SCREEN);
    ASSERT_EQ(chunks.size(), c.payloads.size()) << c.length;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      ASSERT_EQ(chunks[i].size(), VIDEO_CHUNK_HEADER_BYTES + c.payloads[i]);
      EXPECT_EQ(chunks[i][5], i);
      EXPECT_EQ(chunks[i][6], chunks.size());
      const auto source = frame_of(c.length, 5, false).bytes;
      // The payload starts after the 11 header bytes, and offset sums the payloads before it: for
      // 960'001 bytes the chunks start at 0, 480'000 and 960'000.
      EXPECT_TRUE(std::equal(chunks[i].begin() + 11, chunks[i].end(), source.begin() + offset)) << i;
      offset += c.payloads[i];
    }
  }
}

TEST(VideoChunks, HeaderCarriesKindMagicVersionKeyIndexCountAndLittleEndianId) {
  auto chunks = split_video_frame(frame_of(960'001, 0xA1B2C3D4, true), MEDIA_KIND_CAMERA);
  ASSERT_EQ(chunks.size(), 3u);
  // The middle chunk is used because its index 1 and count 3 differ, so swapped fields would show;
  // the four different bytes of the id do the same for byte order.
  const std::vector<std::uint8_t> header(chunks[1].begin(), chunks[1].begin() + 11);
  EXPECT_EQ(header, (std::vector<std::uint8_t>{0x04, 'K', 'S', 0x03, 1, 1, 3, 0xD4, 0xC3, 0xB2, 0xA1}));
  // The writer itself marks screen video; the sender changes the kind for a camera.
  auto one = build_video_chunk(frame_of(4, 1, false), 1, 0, std::vector<std::uint8_t>{0, 0, 0, 1});
  // The call passes count 1 before index 0, while the header holds the index first; the id 1
  // follows in four bytes, then the payload.
  EXPECT_EQ(one, (std::vector<std::uint8_t>{0x02, 'K', 'S', 0x03, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(VideoChunks, AssemblerJoinsAFrameAndRejectsWhatBreaksTheRules) {
  auto three = split_video_frame(frame_of(960'001, 8, true), MEDIA_KIND_SCREEN);
  ChunkAssembler assembler;
  // The first frame after start counts as a break (nothing came before it).
  EXPECT_TRUE(assembler.add(3, received(three[0])).decoder_reset);
  EXPECT_FALSE(assembler.add(3, received(three[1])).frame);
  auto done = assembler.add(3, received(three[2]));
  ASSERT_TRUE(done.frame);
  EXPECT_FALSE(done.decoder_reset);
  EXPECT_TRUE(done.frame->key);
  EXPECT_EQ(std::vector<std::uint8_t>(done.frame->bytes.begin(), done.frame->bytes.end()),
            frame_of(960'001, 8, true).bytes);

  struct Malformed {
    const char* what;
    std::vector<std::uint8_t> data;
  };
  auto chunk = received(split_video_frame(frame_of(100, 9, false), MEDIA_KIND_SCREEN)[0]);
  // Offsets are one lower than in a sent chunk because the kind byte is gone: magic at 0, version
  // at 2, index at 4, count at 5.
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto copy = chunk;
    copy[at] = value;
    return copy;
  };
  const Malformed malformed[] = {
      {"header only", std::vector<std::uint8_t>(chunk.begin(), chunk.begin() + 10)},
      {"wrong magic", with(0, 'X')},
      {"version 2", with(2, 0x02)},
      {"count 7", with(5, 7)},
      {"index not below count", with(4, 1)},
      {"one byte over the limit", std::vector<std::uint8_t>(480'011, 0)},
  };
  // A malformed chunk between the pieces of a frame leaves that frame intact.
  for (const auto& m : malformed) {
    auto parts = split_video_frame(frame_of(480'010, 9, false), MEDIA_KIND_SCREEN);
    ChunkAssembler a;
    a.add(1, received(parts[0]));
    auto bad = m.data;
    // The oversized entry gets a valid 10-byte header, so that its length is the one thing wrong:
    // 10 + 480'001 = 480'011 bytes.
    if (m.data.size() == 480'011) std::copy(chunk.begin(), chunk.begin() + 10, bad.begin());
    auto r = a.add(1, bad);
    EXPECT_FALSE(r.decoder_reset) << m.what;
    EXPECT_FALSE(r.frame) << m.what;
    EXPECT_TRUE(a.add(1, received(parts[1])).frame) << m.what;
  }
}

TEST(VideoChunks, GapsBetweenFramesResetTheDecoder) {
  struct Case {
    const char* what;
    std::int64_t second_sender;
    std::uint32_t first_id, second_id;
    bool reset;
  } cases[] = {
      {"next id", 4, 7, 8, false},
      {"skipped id", 4, 7, 9, true},
      {"id wraps to 0", 4, 0xFFFFFFFF, 0, false},
      {"another sender", 5, 7, 8, true},
  };
  for (const auto& c : cases) {
    ChunkAssembler a;
    // The reset this first frame causes is ignored; the frame only sets the sender and id that the
    // second one is compared with.
    a.add(4, received(split_video_frame(frame_of(50, c.first_id, true), MEDIA_KIND_SCREEN)[0]));
    auto r =
        a.add(c.second_sender, received(split_video_frame(frame_of(50, c.second_id, false), MEDIA_KIND_SCREEN)[0]));
    EXPECT_EQ(r.decoder_reset, c.reset) << c.what;
    // A reset does not withhold the frame: a whole one-chunk frame is returned even when it does
    // not continue the last one.
    EXPECT_TRUE(r.frame) << c.what;
  }
}

TEST(VideoChunks, LostMiddleChunkDropsTheFrameAndResets) {
  auto parts = split_video_frame(frame_of(960'001, 2, false), MEDIA_KIND_SCREEN);
  ChunkAssembler a;
  a.add(1, received(split_video_frame(frame_of(40, 1, true), MEDIA_KIND_SCREEN)[0]));
  EXPECT_FALSE(a.add(1, received(parts[0])).decoder_reset);
  // Index 2 arrives where 1 was due. Frame 2 followed frame 1 without a gap, so this reset comes
  // from the missing chunk alone.
  auto r = a.add(1, received(parts[2]));
  EXPECT_TRUE(r.decoder_reset);
  EXPECT_FALSE(r.frame);
  // The next frame starts after an unfinished one: another break.
  EXPECT_TRUE(a.add(1, received(split_video_frame(frame_of(40, 3, false), MEDIA_KIND_SCREEN)[0])).decoder_reset);
}

namespace {
// A moving picture: a gradient with a bright square that travels.
std::vector<std::uint8_t> moving_picture(std::uint32_t w, std::uint32_t h, int step) {
  std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &bgra[(std::size_t(y) * w + x) * 4];
      // The square is 40 by 40 pixels and moves 6 to the right each step, starting again from the
      // left edge past the width: step 11 covers x 66 to 105 and y 20 to 59.
      const bool square = x >= std::uint32_t(step * 6) % w && x < std::uint32_t(step * 6) % w + 40 && y >= 20 && y < 60;
      p[0] = square ? 250 : std::uint8_t(x);
      p[1] = square ? 250 : std::uint8_t(y);
      p[2] = std::uint8_t(x + y);
      p[3] = 255;
    }
  return bgra;
}
}  // namespace

TEST(VideoChunks, RealStreamRecoversOnlyAtTheNextKeyFrameAfterALostChunk) {
  const std::uint32_t w = 320, h = 180;
  auto clock = std::chrono::steady_clock::now();
  auto encoder = configure_h264_encoder(1080, 30, 2, false, clock);
  VideoReassembly receiver;
  std::vector<bool> shown;
  for (int i = 0; i < 12; ++i) {
    // Time is advanced by hand, so the times given to the encoder do not depend on how fast the
    // test runs.
    clock += std::chrono::milliseconds(33);
    if (i == 8) encoder->force_key = true;
    auto result = fit_and_encode_frame(*encoder, moving_picture(w, h, i), w, h, clock);
    auto* frame = std::get_if<EncodedFrame>(&result);
    ASSERT_TRUE(frame) << i;
    EXPECT_EQ(frame->key, i == 0 || i == 8) << i;
    EXPECT_EQ(frame->frame_id, std::uint32_t(i + 1));
    // This frame is encoded but never handed over, so the receiver sees id 6 right after id 4,
    // which is a break.
    if (i == 4) {
      shown.push_back(false);
      continue;  // lost on the way
    }
    bool got = false;
    for (auto& chunk : split_video_frame(*frame, MEDIA_KIND_SCREEN))
      if (auto picture = reassemble_video_chunk(receiver, 7, received(chunk), true)) {
        got = true;
        EXPECT_EQ(picture->width, w);
        EXPECT_EQ(picture->height, h);
        EXPECT_TRUE(picture->complete());
      }
    shown.push_back(got);
  }
  // Frame 4 is lost, frames 5 to 7 arrive but are not shown without it, and the forced key frame 8
  // starts the picture again.
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, false, false, false, false, true, true, true, true}));
}

TEST(VideoChunks, JpegLimitIsTheWholeFileAndLongerOnesAreCheckedAsChunks) {
  VideoReassembly state;
  // The two signature bytes make this look like a JPEG, but at 350'001 bytes it is checked as a
  // chunk and fails there, since it does not begin with K S. It gives no picture and opens no
  // decoder.
  std::vector<std::uint8_t> fake_jpeg(350'001, 0);
  fake_jpeg[0] = 0xFF;
  fake_jpeg[1] = 0xD8;
  EXPECT_FALSE(reassemble_video_chunk(state, 1, fake_jpeg, true));
  EXPECT_FALSE(state.decoder);
  EXPECT_FALSE(reassemble_video_chunk(state, 1, std::vector<std::uint8_t>{0xFF}, true));
}

TEST(VideoChunks, AWholeJpegPictureNeedsTheSmallestSideOfAStream) {
  struct Case {
    int w, h;
    // Both sides must reach 16: 48 × 15 misses by one line although its width is enough, and 16 ×
    // 16 just passes.
    bool shown;
  } cases[] = {{10, 48, false}, {48, 15, false}, {16, 16, true}, {64, 36, true}};
  for (const auto& c : cases) {
    VideoReassembly state;
    const auto file = test_images::jpeg(c.w, c.h, 4, test_images::pattern_rgba(c.w, c.h));
    auto picture = reassemble_video_chunk(state, 1, file, true);
    EXPECT_EQ(picture.has_value(), c.shown) << c.w << "x" << c.h;
    if (picture) EXPECT_EQ(picture->width, std::uint32_t(c.w));
  }
}
