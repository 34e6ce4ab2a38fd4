// Reading the sequence parameter set: every field the receiver judges a
// stream by, from written SPS units and from the client's own encoder, and
// bounded reads on units cut short or out of range.
#include <gtest/gtest.h>

#include <chrono>

#include "h264_sps_writer.h"
#include "video/h264_sps.h"
#include "video/share_encoder.h"

namespace {
H264Sps sps_of(std::uint8_t profile, std::uint32_t refs, std::uint32_t w_mbs, std::uint32_t h_units, bool frames_only,
               std::uint32_t crop_bottom) {
  H264Sps s;
  s.profile_idc = profile;
  s.level_idc = 51;
  s.max_num_ref_frames = refs;
  s.pic_width_in_mbs = w_mbs;
  s.pic_height_in_map_units = h_units;
  s.frame_mbs_only = frames_only;
  s.cropping = crop_bottom != 0;
  s.crop_bottom = crop_bottom;
  return s;
}

// A 1280 x 720 frame from the client's encoder in the given mode.
std::vector<std::uint8_t> own_key_frame(bool slides) {
  auto now = std::chrono::steady_clock::now();
  auto encoder = configure_h264_encoder(720, 30, 4, slides, now);
  std::vector<std::uint8_t> bgra(std::size_t(1280) * 720 * 4, 90);
  auto result = fit_and_encode_frame(*encoder, bgra, 1280, 720, now + std::chrono::milliseconds(33));
  auto* frame = std::get_if<EncodedFrame>(&result);
  return frame ? frame->bytes : std::vector<std::uint8_t>{};
}
}  // namespace

TEST(H264Sps, ReadsTheFieldsThatSizeADecoder) {
  struct Case {
    H264Sps written;
    std::uint64_t width, height;
  } cases[] = {
      {sps_of(66, 1, 120, 68, true, 4), 1920, 1080},     // baseline 1080p: 1088 coded, 8 lines cropped
      {sps_of(77, 16, 240, 135, true, 0), 3840, 2160},   // main, every reference frame the format allows
      {sps_of(100, 4, 80, 23, false, 0), 1280, 736},     // high, field coding: map units are pairs of rows
      {sps_of(100, 2, 1, 1, true, 0), 16, 16},           // the smallest picture
      {sps_of(66, 0, 0x10000, 1, true, 0), 0x100000, 16},  // the widest the reader takes
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> nal = write_h264_sps(c.written);
    const std::optional<H264Sps> read = parse_h264_sps(nal);
    ASSERT_TRUE(read) << int(c.written.profile_idc) << " " << c.width;
    EXPECT_EQ(read->profile_idc, c.written.profile_idc);
    EXPECT_EQ(read->level_idc, 51);
    EXPECT_EQ(read->max_num_ref_frames, c.written.max_num_ref_frames);
    EXPECT_EQ(read->pic_width_in_mbs, c.written.pic_width_in_mbs);
    EXPECT_EQ(read->pic_height_in_map_units, c.written.pic_height_in_map_units);
    EXPECT_EQ(read->frame_mbs_only, c.written.frame_mbs_only);
    EXPECT_EQ(read->cropping, c.written.cropping);
    EXPECT_EQ(read->width(), c.width);
    EXPECT_EQ(read->height(), c.height);
  }
}

TEST(H264Sps, AUnitCutShortOrOutOfRangeIsNoSps) {
  const std::vector<std::uint8_t> whole = write_h264_sps(sps_of(100, 4, 120, 68, true, 4));
  ASSERT_TRUE(parse_h264_sps(whole));
  // Every shorter cut fails inside its own bytes (the sanitizer build sees any read beyond).
  for (std::size_t n = 0; n + 1 < whole.size(); ++n) {
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    EXPECT_FALSE(parse_h264_sps(cut)) << n;
  }
  struct Case {
    const char* what;
    std::vector<std::uint8_t> nal;
  } cases[] = {
      {"a PPS header", {0x68, 0x42, 0x00, 0x1F, 0xE9}},
      {"the forbidden bit", {0xE7, 0x42, 0x00, 0x1F, 0xE9}},
      {"a run of 40 zero bits where a number starts", {0x67, 0x42, 0x00, 0x1F, 0, 0, 0, 0, 0, 0x80}},
      {"an SPS id above 31", {0x67, 0x42, 0x00, 0x1F, 0x04, 0x20}},  // ue 32 = 00000 100001
  };
  for (const Case& c : cases) EXPECT_FALSE(parse_h264_sps(c.nal)) << c.what;
  // Emulation prevention bytes are not part of the values.
  H264Sps zeros = sps_of(0, 0, 1, 1, true, 0);
  zeros.level_idc = 0;
  const std::vector<std::uint8_t> escaped = write_h264_sps(zeros);
  const std::uint8_t emulation[] = {0, 0, 3};
  ASSERT_NE(std::search(escaped.begin(), escaped.end(), std::begin(emulation), std::end(emulation)), escaped.end());
  auto read = parse_h264_sps(escaped);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->max_num_ref_frames, 0u);
  EXPECT_EQ(read->width(), 16u);
}

TEST(H264Sps, TheOwnEncoderAnnouncesItsSizeAndFewReferenceFrames) {
  for (bool slides : {false, true}) {
    const std::vector<std::uint8_t> frame = own_key_frame(slides);
    ASSERT_FALSE(frame.empty());
    std::optional<H264Sps> sps;
    for (auto unit : annex_b_nal_units(frame))
      if ((unit[0] & 0x1F) == 7) sps = parse_h264_sps(unit);
    ASSERT_TRUE(sps) << slides;
    EXPECT_EQ(sps->width(), 1280u);
    EXPECT_EQ(sps->height(), 720u);
    EXPECT_TRUE(sps->frame_mbs_only);
    EXPECT_LE(sps->max_num_ref_frames, 4u) << slides;
    std::printf("encoder slides=%d profile=%d level=%d refs=%u\n", int(slides), sps->profile_idc, sps->level_idc,
                sps->max_num_ref_frames);
  }
}
