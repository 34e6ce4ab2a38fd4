// Residual echo suppression after the linear echo canceller. The canceller
// needs seconds of far-end speech before its filter matches the room, and
// in those seconds the other side would hear themselves. This stage needs
// no convergence: it keeps the far end's recent power and how strongly the
// room has been seen to couple it into the microphone (starting from
// "as loud as it was played"), and lowers the microphone block by block
// where what it holds could be echo. Once the canceller removes the echo,
// the coupling it sees falls and the stage stops touching the signal, so
// both sides can talk at once again.
#pragma once

#include <array>
#include <cstddef>

class EchoSuppressor {
 public:
  static constexpr std::size_t BLOCK = 480;
  // Far-end blocks kept: an echo may come back this late (device buffers on
  // both sides plus the room).
  static constexpr std::size_t HISTORY = 40;  // 400 ms

  // One block of what the speakers play.
  void far_end(const float* block);
  // One block of the microphone after the canceller, lowered in place
  // where it could be echo. Returns the gain reached at the block's end.
  float process(float* block);
  void reset() { *this = EchoSuppressor(); }

  // Echo power over far-end power as last learnt.
  float coupling() const { return coupling_; }

 private:
  float far_peak() const;

  std::array<float, HISTORY> far_power_{};
  std::size_t far_pos_ = 0;
  float coupling_ = 1.0f;
  float gain_ = 1.0f;
};
