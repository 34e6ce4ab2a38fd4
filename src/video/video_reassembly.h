// The receiving end of one video sender: chunks are put together into
// frames, H.264 frames decoded (kept in step even when not shown) and whole
// JPEG pictures read, each into a YUV 4:2:0 picture: the interface uploads
// the planes and the shader makes the colours, so no frame is converted to
// RGBA here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "media/rgba_image.h"
#include "video/h264_codec.h"
#include "video/video_chunk.h"

constexpr std::size_t VIDEO_JPEG_MAX_BYTES = 350'000;  // a whole JPEG taken instead of a chunk
constexpr std::uint32_t VIDEO_PICTURE_MIN_SIDE = 16;
constexpr std::uint32_t VIDEO_PICTURE_MAX_WIDTH = 3840, VIDEO_PICTURE_MAX_HEIGHT = 2160;

struct VideoReassembly {
  ChunkAssembler chunks;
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
