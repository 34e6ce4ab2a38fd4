/*
 * Measures room noise through an optional list of levels in the engine: absent means not running,
 * partly filled means in progress, full means waiting to be taken. Starting creates it, recording
 * fills it, and the poll that finds it full removes it and works out the gate.
 */
#include "audio/calibration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t SKIPPED_FRAMES = 20;  // the first 400 ms hold the click of starting
constexpr float SILENT_LEVEL = 1e-7f;
constexpr float LOUDEST_FLOOR = 0.02f;
constexpr float GATE_PER_LEVEL = 2300.0f;

// A total order over all floats, NaN included, so sorting never misbehaves.
std::int32_t total_order_key(float f) {
  std::int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  // Flipping the lower bits of negatives puts larger magnitudes first, so integer order matches
  // float order.
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}

}  // namespace

void start_noise_calibration(VoiceEngine& e) {
  {
    std::lock_guard held(e.lock);
    e.receivers.clear();
  }
  std::vector<float> levels;
  // Reserved up front, so recording never allocates while holding the lock.
  levels.reserve(CALIBRATION_FRAMES);
  std::lock_guard held(e.calibration_lock);
  e.calibration_levels = std::move(levels);
}

bool record_calibration_level(VoiceEngine& e, float level) {
  std::lock_guard held(e.calibration_lock);
  if (!e.calibration_levels) return false;
  if (e.calibration_levels->size() < CALIBRATION_FRAMES) e.calibration_levels->push_back(level);
  return true;
}

CalibrationResult calibrate_noise_floor(VoiceEngine& e) {
  using Kind = CalibrationResult::Kind;
  std::vector<float> levels;
  {
    std::lock_guard held(e.calibration_lock);
    if (!e.calibration_levels) return {};
    if (e.calibration_levels->size() < CALIBRATION_FRAMES)
      return {Kind::progress, static_cast<float>(e.calibration_levels->size()) / CALIBRATION_FRAMES, 0};
    // Taken out under the lock, so sorting doesn't hold up recording.
    levels = std::move(*e.calibration_levels);
    e.calibration_levels.reset();
  }
  auto part = std::span(levels).subspan(SKIPPED_FRAMES);
  std::sort(part.begin(), part.end(), [](float a, float b) { return total_order_key(a) < total_order_key(b); });
  // Of the 130 sorted levels this is index 104, so the 25 loudest don't count.
  float level = part[part.size() * 8 / 10];
  if (!std::isfinite(level) || level > LOUDEST_FLOOR) return {Kind::failed, 0.0f, 0};
  if (std::none_of(part.begin(), part.end(), [](float l) { return l > SILENT_LEVEL; })) return {Kind::failed, 0.0f, 0};
  // A level of 0.01 gives 23; the loudest accepted, 0.02, gives 46.
  auto gate = static_cast<std::int64_t>(std::ceil(level * GATE_PER_LEVEL));
  return {Kind::done, 0.0f, static_cast<std::uint32_t>(std::clamp<std::int64_t>(gate, 1, 46))};
}
