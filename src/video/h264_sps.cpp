/*
 * Splits an Annex B frame into NAL units and reads the picture size, the reference frame count and
 * other leading fields out of an SPS unit. The parser pulls the fields in stream order from one
 * bit reader, so a field misread or left out would shift all that follow. A failure stays recorded
 * in the reader; the loops stop on it, and the parser tests it once more before handing out a
 * result.
 */
#include "video/h264_sps.h"

namespace {
constexpr std::uint8_t NAL_TYPE_SPS = 7;

// Bits of a NAL payload, skipping the emulation prevention byte (the 03 of
// 00 00 03) as it goes. Every read past the end fails and stays failed.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool failed() const { return failed_; }
  void fail() { failed_ = true; }

  std::uint32_t bit() {
    if (bits_left_ == 0 && !load()) {
      failed_ = true;
      return 0;
    }
    --bits_left_;
    return (current_ >> bits_left_) & 1u;
  }
  std::uint32_t bits(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
  // ue(v): a count of zeros, a one, then that many bits. Values above
  // 2^32 - 2 do not occur in a valid SPS and fail.
  std::uint32_t ue() {
    // Bits 00101 are two zeros, the one, then 01: 2^2 - 1 + 1 = 4. The limit of 31 zeros keeps the
    // sum within 32 bits.
    int zeros = 0;
    while (!failed_ && bit() == 0) {
      if (++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    if (failed_) return 0;
    const std::uint64_t value = (std::uint64_t(1) << zeros) - 1 + bits(zeros);
    if (value > 0xFFFFFFFEu) failed_ = true;
    return failed_ ? 0 : std::uint32_t(value);
  }
  std::int64_t se() {
    // Odd codes are positive, even ones zero or negative: 1, 2, 3, 4 give 1, -1, 2, -2.
    const std::uint32_t k = ue();
    return (k & 1u) ? std::int64_t(k / 2) + 1 : -std::int64_t(k / 2);
  }
  // Whether a value read lies in [low, high]; a value outside fails the reader.
  std::uint32_t ue_in(std::uint32_t low, std::uint32_t high) {
    const std::uint32_t v = ue();
    if (v < low || v > high) failed_ = true;
    // After a failure the caller still gets a value in range, so loop bounds and sums built on it
    // stay small until the failure is tested.
    return failed_ ? low : v;
  }

 private:
  bool load() {
    if (pos_ >= bytes_.size()) return false;
    std::uint8_t b = bytes_[pos_++];
    // 00 00 03 01 is read as 00 00 01. A 03 with nothing behind it counts as the end of the data.
    if (zeros_ >= 2 && b == 0x03) {
      zeros_ = 0;
      if (pos_ >= bytes_.size()) return false;
      b = bytes_[pos_++];
    }
    zeros_ = b == 0 ? zeros_ + 1 : 0;
    current_ = b;
    bits_left_ = 8;
    return true;
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  int zeros_ = 0;
  std::uint32_t current_ = 0;
  int bits_left_ = 0;
  bool failed_ = false;
};

// For these profiles the chroma format, bit depths and scaling lists follow the SPS id; for others
// the struct's defaults (4:2:0, 8 bits) stand.
bool has_chroma_fields(std::uint8_t profile) {
  switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
      return true;
    default:
      return false;
  }
}

// Only moves the reader past the list. Once `next` is 0, as after a first delta of -8, the
// remaining entries take no bits.
void skip_scaling_list(BitReader& r, int size) {
  std::int64_t last = 8, next = 8;
  for (int j = 0; j < size && !r.failed(); ++j) {
    if (next != 0) {
      const std::int64_t delta = r.se();
      if (delta < -128 || delta > 127) return r.fail();
      next = (last + delta + 256) % 256;
    }
    last = next == 0 ? last : next;
  }
}
}  // namespace

std::uint64_t H264Sps::width() const {
  const std::uint64_t unit = (chroma_format_idc == 1 || chroma_format_idc == 2) ? 2 : 1;
  const std::uint64_t crop = cropping ? unit * (std::uint64_t(crop_left) + crop_right) : 0;
  return crop >= coded_width() ? 0 : coded_width() - crop;
}

std::uint64_t H264Sps::height() const {
  // Crop offsets count chroma rows, doubled when fields are allowed. With 4:2:0 frames, 68 map
  // units give 1088 rows, and a crop_bottom of 4 removes 8, leaving 1080. The 64-bit sum cannot
  // wrap.
  const std::uint64_t unit = (chroma_format_idc == 1 ? 2 : 1) * (frame_mbs_only ? 1 : 2);
  const std::uint64_t crop = cropping ? unit * (std::uint64_t(crop_top) + crop_bottom) : 0;
  return crop >= coded_height() ? 0 : coded_height() - crop;
}

std::optional<H264Sps> parse_h264_sps(std::span<const std::uint8_t> nal) {
  if (nal.empty() || (nal[0] & 0x1F) != NAL_TYPE_SPS || (nal[0] & 0x80)) return std::nullopt;
  BitReader r(nal.subspan(1));
  H264Sps s;
  s.profile_idc = std::uint8_t(r.bits(8));
  s.constraint_flags = std::uint8_t(r.bits(8));
  s.level_idc = std::uint8_t(r.bits(8));
  s.sps_id = r.ue_in(0, 31);
  if (has_chroma_fields(s.profile_idc)) {
    s.chroma_format_idc = r.ue_in(0, 3);
    if (s.chroma_format_idc == 3) r.bit();  // separate_colour_plane_flag
    s.bit_depth_luma = r.ue_in(0, 6) + 8;
    s.bit_depth_chroma = r.ue_in(0, 6) + 8;
    r.bit();  // qpprime_y_zero_transform_bypass_flag
    if (r.bit()) {  // seq_scaling_matrix_present_flag
      const int lists = s.chroma_format_idc != 3 ? 8 : 12;
      for (int i = 0; i < lists && !r.failed(); ++i)
        if (r.bit()) skip_scaling_list(r, i < 6 ? 16 : 64);
    }
  }
  s.log2_max_frame_num = r.ue_in(0, 12) + 4;
  s.pic_order_cnt_type = r.ue_in(0, 2);
  if (s.pic_order_cnt_type == 0) {
    s.log2_max_pic_order_cnt_lsb = r.ue_in(0, 12) + 4;
  } else if (s.pic_order_cnt_type == 1) {
    r.bit();  // delta_pic_order_always_zero_flag
    r.se();   // offset_for_non_ref_pic
    r.se();   // offset_for_top_to_bottom_field
    const std::uint32_t cycle = r.ue_in(0, 255);
    for (std::uint32_t i = 0; i < cycle && !r.failed(); ++i) r.se();
  }
  s.max_num_ref_frames = r.ue();
  s.gaps_in_frame_num_allowed = r.bit() != 0;
  // A picture of more than 2^16 macroblocks on a side is no H.264 level.
  s.pic_width_in_mbs = r.ue_in(0, 0xFFFF) + 1;
  s.pic_height_in_map_units = r.ue_in(0, 0xFFFF) + 1;
  s.frame_mbs_only = r.bit() != 0;
  if (!s.frame_mbs_only) s.mb_adaptive_frame_field = r.bit() != 0;
  s.direct_8x8_inference = r.bit() != 0;
  s.cropping = r.bit() != 0;
  if (s.cropping) {
    s.crop_left = r.ue();
    s.crop_right = r.ue();
    s.crop_top = r.ue();
    s.crop_bottom = r.ue();
  }
  // What follows (the VUI) sizes nothing the receiver judges.
  if (r.failed()) return std::nullopt;
  return s;
}

std::vector<std::span<const std::uint8_t>> annex_b_nal_units(std::span<const std::uint8_t> frame) {
  // The spans point into `frame` and hold no copy, so its bytes must outlive them.
  std::vector<std::span<const std::uint8_t>> units;
  std::size_t i = 0, start = 0;
  bool open = false;
  while (i + 3 <= frame.size()) {
    if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) {
      if (open) {
        std::size_t end = i;
        while (end > start && frame[end - 1] == 0) --end;  // the leading zero of a four-byte start code
        units.push_back(frame.subspan(start, end - start));
      }
      i += 3;
      start = i;
      open = true;
    } else {
      ++i;
    }
  }
  // The last unit has no start code behind it and runs to the end of the frame.
  if (open && start < frame.size()) units.push_back(frame.subspan(start));
  return units;
}
