/*
 * Turns the packets of one sender into YUV pictures within a memory budget. reassemble_video_chunk
 * reads a whole JPEG directly; other data passes the chunk assembler, the SPS check and the budget
 * lease before the H.264 decoder gets it. A gap, a refused SPS or a decoding error drops decoder
 * and lease together, and the stream then waits for a key frame that carries an SPS. The budget is
 * atomic and can be shared between threads, while a VideoReassembly has no lock and belongs to one
 * thread at a time.
 */
#include "video/video_reassembly.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>

#include "media/image_decode.h"

namespace {
constexpr std::uint32_t JPEG_MAX_WIDTH = 1920, JPEG_MAX_HEIGHT = 1080;
constexpr std::uint64_t JPEG_MAX_DECODER_BYTES = 20'000'000;
}  // namespace

std::optional<std::uint64_t> video_decoder_cost(const H264Sps& sps) {
  if (sps.chroma_format_idc != 1 || sps.bit_depth_luma != 8 || sps.bit_depth_chroma != 8) return std::nullopt;
  if (sps.max_num_ref_frames > VIDEO_MAX_REFERENCE_FRAMES) return std::nullopt;
  const std::uint64_t w = sps.width(), h = sps.height();
  if (w < VIDEO_PICTURE_MIN_SIDE || w > VIDEO_PICTURE_MAX_WIDTH || h < VIDEO_PICTURE_MIN_SIDE ||
      h > VIDEO_PICTURE_MAX_HEIGHT)
    return std::nullopt;
  // The coded size is the picture rounded up to whole macroblocks; more than that is a hostile crop.
  if (sps.coded_width() > w + 15 || sps.coded_height() > h + 31) return std::nullopt;
  // A 1920x1080 stream is coded as 1920x1088; with one reference frame that is 3,133,440 bytes a
  // picture times 3, or 9,400,320.
  return sps.coded_width() * sps.coded_height() * 3 / 2 * (std::uint64_t(sps.max_num_ref_frames) + 2);
}

FrameSpsCheck check_frame_sps(std::span<const std::uint8_t> frame) {
  FrameSpsCheck check;
  for (std::span<const std::uint8_t> unit : annex_b_nal_units(frame)) {
    // The low five bits of the first byte are the NAL unit type, 7 being an SPS: 0x67 & 0x1F is 7.
    if (unit.empty() || (unit[0] & 0x1F) != 7) continue;
    check.present = true;
    const std::optional<H264Sps> sps = parse_h264_sps(unit);
    // An unreadable SPS and a disallowed one both end up without a cost, so one test refuses both.
    const std::optional<std::uint64_t> cost = sps ? video_decoder_cost(*sps) : std::nullopt;
    if (!cost) {
      check.refused = true;
      return check;
    }
    check.cost = std::max(check.cost, *cost);
  }
  return check;
}

bool VideoDecoderBudget::take(std::uint64_t bytes) {
  std::uint64_t used = used_.load();
  do {
    // Testing `bytes` against the limit first keeps limit_ - bytes from wrapping. With a limit of
    // 100 and 90 used, asking for 20 fails because 90 > 80.
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes));
  return true;
}

bool VideoBudgetLease::reserve(const std::shared_ptr<VideoDecoderBudget>& budget, std::uint64_t bytes) {
  // The old share goes first so that it does not count against the new one. After a failure it is
  // gone as well, and the decoder it stood for has to be dropped.
  release();
  if (!budget || !budget->take(bytes)) return false;
  budget_ = budget;
  bytes_ = bytes;
  return true;
}

void VideoBudgetLease::release() {
  if (budget_) budget_->give(bytes_);
  budget_.reset();
  // Cleared so that a second release, such as the destructor's, gives nothing back twice.
  bytes_ = 0;
}

// Expects a complete picture: the planes are read by width and height without a check.
RgbaImage i420_to_rgba(const I420Picture& p) {
  RgbaImage out;
  out.width = int(p.width);
  out.height = int(p.height);
  out.rgba.resize(std::size_t(p.width) * p.height * 4);
  // libyuv names formats by their 32-bit word: its ABGR is R, G, B, A in memory.
  libyuv::I420ToABGR(p.y(), int(p.width), p.u(), int(p.chroma_width()), p.v(), int(p.chroma_width()), out.rgba.data(),
                     int(p.width) * 4, int(p.width), int(p.height));
  return out;
}

I420Picture rgba_to_i420(const RgbaImage& image) {
  // Returned as it is, without planes, when a side is not positive or the pixels are too few.
  I420Picture out;
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
    return out;
  out.resize(std::uint32_t(image.width), std::uint32_t(image.height));
  const int cw = int(out.chroma_width());
  libyuv::ABGRToI420(image.rgba.data(), image.width * 4, out.y(), image.width, out.u(), cw, out.v(), cw, image.width,
                     image.height);
  return out;
}

std::optional<I420Picture> reassemble_video_chunk(VideoReassembly& state, std::int64_t sender,
                                                  std::span<const std::uint8_t> data, bool wanted) {
  if (data.size() < 2) return std::nullopt;
  // FF D8 opens a JPEG, while a chunk opens with 'K', so the two cannot be confused. A JPEG leaves
  // the assembler and a running decoder untouched.
  if (data.size() <= VIDEO_JPEG_MAX_BYTES && data[0] == 0xFF && data[1] == 0xD8) {
    if (!wanted) return std::nullopt;
    ImageLimits limits;
    limits.max_width = JPEG_MAX_WIDTH;
    limits.max_height = JPEG_MAX_HEIGHT;
    limits.max_decoded_bytes = JPEG_MAX_DECODER_BYTES;
    auto image = decode_image_bytes(data, limits);
    // A whole picture obeys the same smallest side as a decoded stream.
    if (!image || image->width < int(VIDEO_PICTURE_MIN_SIDE) || image->height < int(VIDEO_PICTURE_MIN_SIDE))
      return std::nullopt;
    I420Picture picture = rgba_to_i420(*image);
    if (!picture.complete()) return std::nullopt;
    return picture;
  }
  // The decoder goes before its lease, so the budget never counts memory as free that the decoder
  // still holds.
  auto drop_decoder = [&state] {
    state.decoder.reset();
    state.lease.release();
  };
  ChunkAssembler::Result result = state.chunks.add(sender, data);
  // The same chunk can report a reset and complete a frame; a key frame then opens a new decoder
  // right below.
  if (result.decoder_reset) drop_decoder();
  if (!result.frame) return std::nullopt;
  // The codec sizes its buffers from the SPS, so the stream is judged by it
  // before the codec sees it: at the key frame that opens a decoder and at
  // any later frame that brings a new one.
  const FrameSpsCheck sps = check_frame_sps(result.frame->bytes);
  if (sps.refused) {
    drop_decoder();
    return std::nullopt;
  }
  if (!state.decoder) {
    if (!result.frame->key || !sps.present) return std::nullopt;  // the stream waits for a key frame
    // Reserved before the decoder exists. On failure the next key frame tries again.
    if (!state.lease.reserve(state.budget, sps.cost)) return std::nullopt;
    auto decoder = std::make_unique<H264Decoder>();
    if (!decoder->open()) {
      state.lease.release();
      return std::nullopt;
    }
    // Stored only once open, so a set decoder is one that opened.
    state.decoder = std::move(decoder);
  } else if (sps.present && sps.cost != state.lease.bytes()) {
    // reserve has already given back the old share when it fails, so the running decoder would no
    // longer be counted.
    if (!state.lease.reserve(state.budget, sps.cost)) {
      drop_decoder();
      return std::nullopt;
    }
  }
  std::optional<I420Picture> picture;
  if (!state.decoder->decode(result.frame->bytes, picture, wanted)) {
    drop_decoder();
    return std::nullopt;
  }
  // No picture is not an error: the decoder stays for the next frame.
  if (!picture) return std::nullopt;
  // The decoded picture is measured itself, not taken on the word of the SPS.
  if (picture->width < VIDEO_PICTURE_MIN_SIDE || picture->width > VIDEO_PICTURE_MAX_WIDTH ||
      picture->height < VIDEO_PICTURE_MIN_SIDE || picture->height > VIDEO_PICTURE_MAX_HEIGHT) {
    drop_decoder();
    return std::nullopt;
  }
  if (!wanted) return std::nullopt;
  return picture;
}
