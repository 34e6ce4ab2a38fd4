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

// What the sender saw in one statistics window.
struct DeliveryWindow {
  double seconds = 0;
  std::uint32_t sent = 0;            // frames that went out whole
  std::uint32_t encoder_behind = 0;  // pictures replaced before the encoder was free for them
  std::uint32_t path_behind = 0;     // pictures not encoded because the previous frame had not left
};

// The frame rate and bit rate the codec aims at.
struct EncoderRate {
  double fps = 30;
  std::uint32_t bits_per_second = 6'000'000;
  bool operator==(const EncoderRate&) const = default;
};

// The rate follows what is actually delivered, never below this many frames a second.
constexpr double RATE_FOLLOW_MIN_FPS = 5;
// While pictures are dropped the codec aims this much above the frames
// delivered: the budget of a frame is the bit rate over the aimed frame rate,
// so when delivery picks up within a window the bit rate stays near its aim
// instead of growing with every extra frame.
constexpr double RATE_FOLLOW_HEADROOM = 1.25;

// The rate for the next window, from the rate the encoder was built with and
// the one it aims at now. While pictures are dropped, the frame rate follows
// the frames delivered (up to the built rate), so that the
// rate control's budget per frame matches the frames that really come:
// with the encoder behind, the bit rate stays (each frame gets more bits);
// with the path behind, it falls with the frame rate (a frame gets no more
// bits than before, so frames do not grow on a path that cannot carry them).
// A window without drops climbs back a quarter (at least 2 frames a second)
// towards the built rate.
EncoderRate follow_delivery(const EncoderRate& built, const EncoderRate& current, const DeliveryWindow& window);

