// The acoustic echo canceller: learns from what the speakers play (far end)
// and removes it from the microphone (near end), 480 samples at 48 kHz at a
// time, one channel each. Delay-agnostic, so the device latency need not be
// known. Its linear filter takes seconds of far-end speech to match the
// room; a residual echo suppressor after it keeps those seconds (and any
// echo the filter leaves later) from reaching the other side.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "audio/echo_suppressor.h"

namespace webrtc {
class AudioProcessing;
}

// The microphone comes out of the canceller this many samples late (its
// band filters and blocks), measured on this build (see the tests).
constexpr std::size_t ECHO_CANCELLER_DELAY = 430;

class EchoCanceller {
 public:
  // Null with `error` set when the canceller cannot be built.
  static std::unique_ptr<EchoCanceller> create(std::string& error);
  ~EchoCanceller();

  void far_end(const float* block);
  // Cancels echo in place; false leaves the block unchanged.
  bool process(float* block);
  bool reset();

 private:
  EchoCanceller() = default;
  bool build(std::string& error);
  std::unique_ptr<webrtc::AudioProcessing> apm_;
  EchoSuppressor residual_;
};
