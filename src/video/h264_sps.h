// The sequence parameter set of an H.264 stream, read before a decoder is
// built: the codec sizes its buffers from the picture size and the number of
// reference frames that the SPS announces, so a stream is judged by it first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct H264Sps {
  std::uint8_t profile_idc = 0;
  std::uint8_t constraint_flags = 0;
  std::uint8_t level_idc = 0;
  std::uint32_t sps_id = 0;
  std::uint32_t chroma_format_idc = 1;  // 1 = 4:2:0
  std::uint32_t bit_depth_luma = 8, bit_depth_chroma = 8;
  std::uint32_t log2_max_frame_num = 4;
  std::uint32_t pic_order_cnt_type = 0;
  std::uint32_t log2_max_pic_order_cnt_lsb = 4;  // pic_order_cnt_type 0 only
  std::uint32_t max_num_ref_frames = 0;
  bool gaps_in_frame_num_allowed = false;
  std::uint32_t pic_width_in_mbs = 0;
  std::uint32_t pic_height_in_map_units = 0;
  bool frame_mbs_only = true;
  bool mb_adaptive_frame_field = false;
  bool direct_8x8_inference = true;
  bool cropping = false;
  std::uint32_t crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;

  // The decoded picture in pixels, before and after cropping.
  std::uint64_t coded_width() const { return std::uint64_t(pic_width_in_mbs) * 16; }
  std::uint64_t coded_height() const {
    return std::uint64_t(pic_height_in_map_units) * 16 * (frame_mbs_only ? 1 : 2);
  }
  // Zero when the cropping takes the whole picture away.
  std::uint64_t width() const;
  std::uint64_t height() const;
};

// Reads an SPS NAL unit: its header byte (type 7) and payload as sent, with
// the emulation prevention bytes still in. Nothing when it is not an SPS, is
// cut short, or holds a value out of the format's range. Never reads past
// the span.
std::optional<H264Sps> parse_h264_sps(std::span<const std::uint8_t> nal);

// The NAL units of an Annex B frame (each behind 00 00 01 or 00 00 00 01),
// header byte first, start codes left out.
std::vector<std::span<const std::uint8_t>> annex_b_nal_units(std::span<const std::uint8_t> frame);
