// The encoding end of a share: a BGRA picture is fitted into the target's
// 16:9 box, converted to YUV 4:2:0 and encoded as H.264, with a key frame on
// request, after every rebuild and at least every 2 seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "video/h264_codec.h"
#include "video/video_chunk.h"

constexpr auto SHARE_KEY_FRAME_INTERVAL = std::chrono::seconds(2);  // longest time between key frames

struct ShareEncoder {
  std::unique_ptr<H264Encoder> codec;
  std::uint32_t target_height = 1080;  // 360..2160
  std::chrono::steady_clock::time_point last_key{};
  std::uint32_t frame_counter = 0;  // frames since the last (re)opening of the codec
  bool force_key = false;
  std::vector<std::uint8_t> resized;  // BGRA at the encoded size
  I420Picture yuv;
  H264Output output;
};

// An encoder for `height` lines at `fps` and `mbps`; screen-content mode with `slides`.
std::unique_ptr<ShareEncoder> configure_h264_encoder(std::uint32_t height, std::uint32_t fps, std::uint32_t mbps,
                                                     bool slides, std::chrono::steady_clock::time_point now);

struct EncodeError {
  std::string text;
};
// Nothing (the frame was skipped), a frame, or an error that ends the share.
using EncodeResult = std::variant<std::monostate, EncodedFrame, EncodeError>;

EncodeResult fit_and_encode_frame(ShareEncoder& encoder, std::span<const std::uint8_t> bgra, std::uint32_t w,
                                  std::uint32_t h, std::chrono::steady_clock::time_point now);
