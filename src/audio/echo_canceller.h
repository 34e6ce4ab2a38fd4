// The acoustic echo canceller: learns from what the speakers play (far end)
// and removes it from the microphone (near end), 480 samples at 48 kHz at a
// time, one channel each. Delay-agnostic, so the device latency need not be
// known.
#pragma once

#include <memory>
#include <string>

namespace webrtc {
class AudioProcessing;
}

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
};
