// The noise suppressor with its speech probability, 480 samples at 48 kHz at
// a time. Its output lags its input by NOISE_SUPPRESSOR_DELAY samples, so a
// dry signal blended with it must be delayed by as much.
#pragma once

#include <cstddef>
#include <memory>

namespace webrtc {
class AudioProcessing;
class VadLevelAnalyzer;
}

// Measured on this build of the suppressor (see the tests): less than a block.
constexpr std::size_t NOISE_SUPPRESSOR_DELAY = 336;

class NoiseSuppressor {
 public:
  static std::unique_ptr<NoiseSuppressor> create();
  ~NoiseSuppressor();
  // Suppresses noise in `block` (full scale 1.0) in place; returns the
  // speech probability 0..1 of the block, NaN when it failed.
  float process(float* block);

 private:
  NoiseSuppressor() = default;
  std::unique_ptr<webrtc::AudioProcessing> apm_;
  // The library's neural voice detector: the suppressor itself tells no
  // speech probability.
  std::unique_ptr<webrtc::VadLevelAnalyzer> vad_;
};
