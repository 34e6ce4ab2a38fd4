#include "audio/echo_suppressor.h"

#include <algorithm>
#include <cmath>

namespace {

// A microphone block this far above the far end is the local talker.
constexpr float MOST_COUPLING = 2.0f;
constexpr float LEAST_COUPLING = 1e-5f;
// Learnt coupling: falls by 4.4 dB a second while the echo stays below it,
// rises slowly towards a stronger one (both sides talking at once must not
// teach it that the local voice is echo).
constexpr float COUPLING_FALL = 0.99f;
constexpr float COUPLING_RISE = 0.002f;
// Far-end power (mean square) below this is silence: nothing to learn or fear.
constexpr float FAR_SILENCE = 1e-8f;
// The microphone must stand this far (power) above the expected echo to pass
// unlowered; 6 dB leaves room for an echo louder than its estimate.
constexpr float OVER_ESTIMATE = 4.0f;
constexpr float LEAST_GAIN = 0.01f;  // -40 dB
constexpr float RELEASE = 0.5f;

float mean_square(const float* x, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += double(x[i]) * x[i];
  return static_cast<float>(s / static_cast<double>(n));
}

}  // namespace

void EchoSuppressor::far_end(const float* block) {
  float p = mean_square(block, BLOCK);
  far_power_[far_pos_] = std::isfinite(p) ? p : 0.0f;
  far_pos_ = (far_pos_ + 1) % HISTORY;
}

float EchoSuppressor::far_peak() const { return *std::max_element(far_power_.begin(), far_power_.end()); }

float EchoSuppressor::process(float* block) {
  float far = far_peak();
  float near = mean_square(block, BLOCK);
  if (!std::isfinite(near)) return gain_;
  float target = 1.0f;
  if (far > FAR_SILENCE) {
    float ratio = near / far;
    // What the microphone holds while the far end talks is taken for echo
    // unless it is far louder than any room would play it back.
    if (ratio <= MOST_COUPLING) {
      if (ratio < coupling_) coupling_ = std::max({ratio, coupling_ * COUPLING_FALL, LEAST_COUPLING});
      else coupling_ += (ratio - coupling_) * COUPLING_RISE;
    }
    float echo = coupling_ * far;
    if (near > 0.0f) {
      float g2 = 1.0f - OVER_ESTIMATE * echo / near;
      target = std::clamp(std::sqrt(std::max(g2, 0.0f)), LEAST_GAIN, 1.0f);
    }
  }
  float next = target < gain_ ? target : gain_ + (target - gain_) * RELEASE;
  for (std::size_t i = 0; i < BLOCK; ++i) {
    float k = static_cast<float>(i + 1) / static_cast<float>(BLOCK);
    block[i] *= gain_ + (next - gain_) * k;
  }
  gain_ = next;
  return gain_;
}
