// Real Opus packets and test signals for the voice engine's tests.
#pragma once

#include <opus.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "audio/voice_engine.h"

namespace audio_test {

class TestEncoder {
 public:
  explicit TestEncoder(int channels = 1, int bitrate = 64000) : channels_(channels) {
    int err = 0;
    enc_ = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &err);
    if (err != OPUS_OK) throw std::runtime_error("opus encoder");
    opus_encoder_ctl(enc_, OPUS_SET_BITRATE(bitrate));
  }
  ~TestEncoder() { opus_encoder_destroy(enc_); }
  TestEncoder(const TestEncoder&) = delete;
  TestEncoder& operator=(const TestEncoder&) = delete;

  // `samples` holds frame_size samples per channel, interleaved.
  std::vector<std::uint8_t> encode(std::span<const float> samples, int frame_size = 960) {
    std::vector<std::uint8_t> out(4000);
    int n = opus_encode_float(enc_, samples.data(), frame_size, out.data(), static_cast<opus_int32>(out.size()));
    if (n < 0) throw std::runtime_error("opus encode");
    out.resize(n);
    return out;
  }

 private:
  OpusEncoder* enc_ = nullptr;
  int channels_;
};

inline std::vector<float> tone(std::size_t n, double hz, float amplitude, std::size_t offset = 0, int channels = 1) {
  std::vector<float> v(n * channels);
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < channels; ++c)
      v[i * channels + c] =
          amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(i + offset) / 48000.0));
  return v;
}

// A packet padded to exactly `bytes` (a valid Opus packet of that size).
inline std::vector<std::uint8_t> padded_packet(std::vector<std::uint8_t> p, std::size_t bytes) {
  std::size_t len = p.size();
  p.resize(bytes);
  if (opus_packet_pad(p.data(), static_cast<opus_int32>(len), static_cast<opus_int32>(bytes)) != OPUS_OK)
    throw std::runtime_error("opus pad");
  return p;
}

inline SharedVoiceEngine active_engine(nlohmann::json settings = nlohmann::json::object()) {
  auto e = new_shared_voice_engine();
  apply_voice_settings(*e, settings, false, false);
  e->active = true;
  return e;
}

inline double rms(std::span<const float> v) {
  double s = 0;
  for (float x : v) s += double(x) * x;
  return v.empty() ? 0.0 : std::sqrt(s / v.size());
}

}  // namespace audio_test
