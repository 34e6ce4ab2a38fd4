// Writes an SPS NAL unit from its fields (no scaling matrices, no VUI), and
// puts one in place of the SPS of an encoded frame: how the tests and the
// measurements make the streams a hostile sender would send.
#pragma once

#include <cstdint>
#include <vector>

#include "video/h264_sps.h"

class SpsBitWriter {
 public:
  void bit(std::uint32_t b) {
    current_ = std::uint8_t((current_ << 1) | (b & 1u));
    if (++used_ == 8) flush_byte();
  }
  void bits(std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1u);
  }
  void ue(std::uint32_t v) {
    const std::uint64_t x = std::uint64_t(v) + 1;
    int length = 0;
    while ((x >> length) > 1) ++length;
    bits(0, length);
    for (int i = length; i >= 0; --i) bit(std::uint32_t((x >> i) & 1u));
  }
  void se(std::int64_t v) { ue(std::uint32_t(v > 0 ? 2 * v - 1 : -2 * v)); }
  // Stop bit and alignment, with emulation prevention: the NAL's payload.
  std::vector<std::uint8_t> finish() {
    bit(1);
    while (used_ != 0) bit(0);
    std::vector<std::uint8_t> out;
    int zeros = 0;
    for (std::uint8_t b : rbsp_) {
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  void flush_byte() {
    rbsp_.push_back(current_);
    current_ = 0;
    used_ = 0;
  }
  std::vector<std::uint8_t> rbsp_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

inline std::vector<std::uint8_t> write_h264_sps(const H264Sps& s) {
  SpsBitWriter w;
  w.bits(s.profile_idc, 8);
  w.bits(s.constraint_flags, 8);
  w.bits(s.level_idc, 8);
  w.ue(s.sps_id);
  if (s.profile_idc == 100 || s.profile_idc == 110 || s.profile_idc == 122 || s.profile_idc == 244) {
    w.ue(s.chroma_format_idc);
    if (s.chroma_format_idc == 3) w.bit(0);
    w.ue(s.bit_depth_luma - 8);
    w.ue(s.bit_depth_chroma - 8);
    w.bit(0);
    w.bit(0);  // no scaling matrix
  }
  w.ue(s.log2_max_frame_num - 4);
  w.ue(s.pic_order_cnt_type);
  if (s.pic_order_cnt_type == 0) w.ue(s.log2_max_pic_order_cnt_lsb - 4);
  if (s.pic_order_cnt_type == 1) {
    w.bit(1);
    w.se(0);
    w.se(0);
    w.ue(0);
  }
  w.ue(s.max_num_ref_frames);
  w.bit(s.gaps_in_frame_num_allowed);
  w.ue(s.pic_width_in_mbs - 1);
  w.ue(s.pic_height_in_map_units - 1);
  w.bit(s.frame_mbs_only);
  if (!s.frame_mbs_only) w.bit(s.mb_adaptive_frame_field);
  w.bit(s.direct_8x8_inference);
  w.bit(s.cropping);
  if (s.cropping) {
    w.ue(s.crop_left);
    w.ue(s.crop_right);
    w.ue(s.crop_top);
    w.ue(s.crop_bottom);
  }
  w.bit(0);  // no VUI
  std::vector<std::uint8_t> nal{0x67};
  const std::vector<std::uint8_t> payload = w.finish();
  nal.insert(nal.end(), payload.begin(), payload.end());
  return nal;
}

// The Annex B frame with each SPS unit replaced by `edit` applied to it.
template <class Edit>
std::vector<std::uint8_t> rewrite_frame_sps(const std::vector<std::uint8_t>& frame, Edit edit) {
  std::vector<std::uint8_t> out;
  for (std::span<const std::uint8_t> unit : annex_b_nal_units(frame)) {
    out.insert(out.end(), {0, 0, 0, 1});
    if (auto sps = parse_h264_sps(unit)) {
      edit(*sps);
      const std::vector<std::uint8_t> written = write_h264_sps(*sps);
      out.insert(out.end(), written.begin(), written.end());
    } else {
      out.insert(out.end(), unit.begin(), unit.end());
    }
  }
  return out;
}
