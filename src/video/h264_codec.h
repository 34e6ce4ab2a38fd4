// OpenH264 behind two small classes: an encoder of I420 pictures into Annex B
// frames and a decoder of Annex B frames into I420 pictures. Both keep the
// codec's log quiet; neither throws.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/i420_picture.h"

class ISVCEncoder;
class ISVCDecoder;

// The settings an encoder is built with.
struct H264Settings {
  std::uint32_t fps = 30;
  std::uint32_t mbps = 6;
  bool slides = false;  // screen content: no adaptive quantisation or background detection
};

struct H264Output {
  std::vector<std::uint8_t> bytes;  // empty: the codec skipped the frame
  bool idr = false;
};

// OpenH264 needs the picture size when it is initialised, and scales a
// picture of another size without a word; so the codec is opened at the
// first picture's size and opened again (a new sequence, an IDR) whenever
// the size changes.
class H264Encoder {
 public:
  explicit H264Encoder(H264Settings settings);
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  // Encodes one picture; `force_idr` asks for an IDR. An error text on failure.
  std::optional<std::string> encode(const I420Picture& picture, bool force_idr, H264Output& out);
  // The frame rate and bit rate the rate control aims at from the next
  // picture on, without a new sequence (the settings stay what the encoder
  // was built with). A rate of 0 takes the settings' value.
  void set_rate(double fps, std::uint32_t bits_per_second);
  double rate_fps() const;
  std::uint32_t rate_bits_per_second() const;
  // Whether the last encode opened the codec anew (the size changed or it was the first).
  bool reopened() const { return reopened_; }
  const H264Settings& settings() const { return settings_; }

 private:
  std::optional<std::string> open(std::uint32_t width, std::uint32_t height);
  void close();
  H264Settings settings_;
  ISVCEncoder* codec_ = nullptr;
  std::uint32_t width_ = 0, height_ = 0;
  void apply_rate();
  bool reopened_ = false;
  double rate_fps_ = 0;  // 0: the settings' rates
  std::uint32_t rate_bps_ = 0;
  double timestamp_ms_ = 0;
};

// How many threads and slices the encoder uses: the processors available, at
// most 6, 2 when unknown. OpenH264 spreads work over threads only by slices.
int h264_thread_count();

class H264Decoder {
 public:
  H264Decoder() = default;
  ~H264Decoder();
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  bool open();
  // Decodes one whole frame. False on a codec error. `picture` is set when the
  // codec gives a picture out (it may hold one back); with `copy` false only
  // its size is filled in and the planes stay empty (a frame nobody shows is
  // still decoded, to keep the reference chain, but not copied out).
  bool decode(std::span<const std::uint8_t> frame, std::optional<I420Picture>& picture, bool copy = true);

 private:
  ISVCDecoder* codec_ = nullptr;
};
