// The receiving end of one video sender: chunks are put together into
// frames, H.264 frames decoded (kept in step even when not shown) and whole
// JPEG pictures read, each into a YUV 4:2:0 picture: the interface uploads
// the planes and the shader makes the colours, so no frame is converted to
// RGBA here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "media/rgba_image.h"
#include "video/h264_codec.h"
#include "video/h264_sps.h"
#include "video/video_chunk.h"

constexpr std::size_t VIDEO_JPEG_MAX_BYTES = 350'000;  // a whole JPEG taken instead of a chunk
constexpr std::uint32_t VIDEO_PICTURE_MIN_SIDE = 16;
constexpr std::uint32_t VIDEO_PICTURE_MAX_WIDTH = 3840, VIDEO_PICTURE_MAX_HEIGHT = 2160;

// The own encoder announces one reference frame in either mode; a little
// room above it, and nothing near the 16 that make a decoder cost hundreds of MB.
constexpr std::uint32_t VIDEO_MAX_REFERENCE_FRAMES = 4;
// What all decoders together may take by video_decoder_cost: ten 1080p
// streams or several 4K ones, not ten 4K streams each keeping many pictures.
constexpr std::uint64_t VIDEO_DECODERS_BUDGET_BYTES = 512ull * 1024 * 1024;

// The memory a decoder of this stream takes: the pictures it keeps (the
// reference frames, the one being decoded and the one handed out) at
// 1.5 bytes a pixel. Nothing when the stream is refused: a picture size
// outside VIDEO_PICTURE_MIN_SIDE..MAX, more reference frames than
// VIDEO_MAX_REFERENCE_FRAMES, or a format other than 8-bit 4:2:0.
std::optional<std::uint64_t> video_decoder_cost(const H264Sps& sps);

// What the SPS units of one Annex B frame announce: none, a cost (the
// largest of them), or a refusal (one could not be read or is refused).
struct FrameSpsCheck {
  bool present = false;
  bool refused = false;
  std::uint64_t cost = 0;
};
FrameSpsCheck check_frame_sps(std::span<const std::uint8_t> frame);

// The memory budget shared by all decoders.
class VideoDecoderBudget {
 public:
  explicit VideoDecoderBudget(std::uint64_t limit = VIDEO_DECODERS_BUDGET_BYTES) : limit_(limit) {}
  // Takes `bytes` when they fit in what is left.
  bool take(std::uint64_t bytes);
  void give(std::uint64_t bytes) { used_.fetch_sub(bytes); }
  std::uint64_t used() const { return used_.load(); }

 private:
  const std::uint64_t limit_;
  std::atomic<std::uint64_t> used_{0};
};

// One decoder's share of the budget, given back when it goes.
class VideoBudgetLease {
 public:
  VideoBudgetLease() = default;
  VideoBudgetLease(const VideoBudgetLease&) = delete;
  VideoBudgetLease& operator=(const VideoBudgetLease&) = delete;
  ~VideoBudgetLease() { release(); }
  // Gives back what is held, then takes `bytes`; false (holding nothing) when they do not fit.
  bool reserve(const std::shared_ptr<VideoDecoderBudget>& budget, std::uint64_t bytes);
  void release();
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::shared_ptr<VideoDecoderBudget> budget_;
  std::uint64_t bytes_ = 0;
};

struct VideoReassembly {
  ChunkAssembler chunks;
  std::shared_ptr<VideoDecoderBudget> budget = std::make_shared<VideoDecoderBudget>();
  VideoBudgetLease lease;                // what `decoder` counts for; given back after it goes
  std::unique_ptr<H264Decoder> decoder;  // from a complete key frame to the first gap or error
};

// `wanted` false: the caller will not show this frame; H.264 is still decoded
// (to stay in step) but not copied out, and a JPEG is not read at all.
std::optional<I420Picture> reassemble_video_chunk(VideoReassembly& state, std::int64_t sender,
                                                  std::span<const std::uint8_t> data, bool wanted);

// BT.601 limited range to RGBA, alpha 255 (what the shader computes).
RgbaImage i420_to_rgba(const I420Picture& picture);
// RGBA to BT.601 limited range; odd sizes keep their last column and row.
I420Picture rgba_to_i420(const RgbaImage& image);
