/*
 * Fits pictures to a target size, encodes them and decides when a key frame is due; a separate
 * function works out the rate for the next window. configure_h264_encoder builds the state, then
 * fit_and_encode_frame takes each picture through scaling, conversion and the codec, reusing the
 * buffers in ShareEncoder. Nothing here locks that state, so calls on one encoder must not
 * overlap. follow_delivery touches no encoder; its caller has to apply the result.
 */
#include "video/share_encoder.h"

#include <algorithm>

#include <libyuv/convert.h>
#include <libyuv/scale_argb.h>

#include "video/frame_fit.h"

std::unique_ptr<ShareEncoder> configure_h264_encoder(std::uint32_t height, std::uint32_t fps, std::uint32_t mbps,
                                                     bool slides, std::chrono::steady_clock::time_point now) {
  auto encoder = std::make_unique<ShareEncoder>();
  encoder->codec = std::make_unique<H264Encoder>(H264Settings{fps, mbps, slides});
  encoder->target_height = std::clamp<std::uint32_t>(height, 360, 2160);
  encoder->last_key = now;
  return encoder;
}

EncodeResult fit_and_encode_frame(ShareEncoder& e, std::span<const std::uint8_t> bgra, std::uint32_t w, std::uint32_t h,
                                  std::chrono::steady_clock::time_point now) {
  // The later steps read w * h * 4 bytes on trust, so any other buffer length is an error. The
  // product is formed in size_t and cannot wrap at 32 bits.
  if (w > SHARE_MAX_SIDE || h > SHARE_MAX_SIDE || bgra.size() != std::size_t(w) * h * 4)
    return EncodeError{"Размер кадра"};
  auto size = fit_encode_size(w, h, e.target_height);
  if (!size) return std::monostate{};
  const std::uint32_t dw = size->width, dh = size->height;
  const std::uint8_t* pixels = bgra.data();
  // A picture already at the encoded size is converted straight from the caller's buffer, without
  // a copy.
  if (dw != w || dh != h) {
    e.resized.resize(std::size_t(dw) * dh * 4);
    libyuv::ARGBScale(bgra.data(), int(w) * 4, int(w), int(h), e.resized.data(), int(dw) * 4, int(dw), int(dh),
                      libyuv::kFilterBilinear);
    pixels = e.resized.data();
  }
  // A picture of a new size makes the codec start a new sequence: a key frame anyway.
  const bool same_size = e.yuv.width == dw && e.yuv.height == dh;
  if (!same_size) e.yuv.resize(dw, dh);
  // libyuv's ARGB is B, G, R, A in memory: the captured layout.
  libyuv::ARGBToI420(pixels, int(dw) * 4, e.yuv.y(), int(dw), e.yuv.u(), int(e.yuv.chroma_width()), e.yuv.v(),
                     int(e.yuv.chroma_width()), int(dw), int(dh));
  // force_key is cleared only when an IDR frame really comes out, so a request outlives a skipped
  // picture and is repeated with the next one.
  const bool key_due = e.force_key || now - e.last_key >= SHARE_KEY_FRAME_INTERVAL;
  if (auto error = e.codec->encode(e.yuv, same_size && key_due, e.output)) return EncodeError{*error};
  // A reopened codec numbers its frames from 1 again.
  if (e.codec->reopened()) e.frame_counter = 0;
  if (e.output.bytes.empty()) return std::monostate{};
  // Later frames may refer to the one dropped here, so the next picture is asked to be a key
  // frame. The counter does not advance for it.
  if (e.output.bytes.size() > ENCODED_FRAME_MAX) {
    e.force_key = true;
    return std::monostate{};
  }
  if (e.output.idr) {
    e.last_key = now;
    e.force_key = false;
  }
  ++e.frame_counter;
  EncodedFrame frame;
  frame.bytes = e.output.bytes;
  frame.frame_id = e.frame_counter;
  frame.width = dw;
  frame.height = dh;
  frame.key = e.output.idr;
  return frame;
}

// Example: built for 30 fps and 6,000,000 bits, a 2-second window with 20 frames sent delivers 10
// fps, so the aim is 12.5. With the path behind, the bits fall to 2,500,000; with only the encoder
// behind they stay at 6,000,000.
EncoderRate follow_delivery(const EncoderRate& built, const EncoderRate& current, const DeliveryWindow& w) {
  if (w.seconds <= 0 || built.fps <= 0) return current;
  // A build below 5 fps lowers the floor too, because std::clamp needs its low bound not above the
  // high one.
  const double floor_fps = std::min(RATE_FOLLOW_MIN_FPS, built.fps);
  auto bits_at = [&](double fps) {
    return std::uint32_t(std::max(1.0, double(built.bits_per_second) * fps / built.fps));
  };
  const double delivered = double(w.sent) / w.seconds;
  if (w.encoder_behind + w.path_behind > 0) {
    const double fps = std::clamp(delivered * RATE_FOLLOW_HEADROOM, floor_fps, built.fps);
    return {fps, w.path_behind > 0 ? bits_at(fps) : built.bits_per_second};
  }
  if (current.fps >= built.fps && current.bits_per_second >= built.bits_per_second) return built;
  // From 12.5 fps the next aim is 15.625; from 5 it is 7, as the fixed step of 2 wins below 8 fps.
  const double fps = std::min(built.fps, std::max(current.fps * 1.25, current.fps + 2));
  // A bit rate lowered with the path climbs with the frame rate; one kept while the encoder was behind stays.
  const std::uint32_t bits =
      current.bits_per_second >= built.bits_per_second
          ? built.bits_per_second
          : std::min(built.bits_per_second,
                     std::uint32_t(double(current.bits_per_second) * fps / std::max(current.fps, 1.0)));
  return {fps, bits};
}

