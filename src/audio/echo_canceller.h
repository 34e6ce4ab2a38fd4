// The acoustic echo canceller: learns from what the speakers play (far end)
// and removes it from the microphone (near end), 480 samples at 48 kHz at a
// time, one channel each. Delay-agnostic, so the device latency need not be
// known. The library's canceller suppresses the echo its linear filter
// leaves (also while the filter still learns the room in a call's first
// seconds), so nothing after it needs to.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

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
  // What each system's canceller keeps, defined beside it.
  struct State;
  std::unique_ptr<State> state_;
};
