// Noise-floor calibration: the levels of 150 processed microphone frames
// (3 s) of room noise turn into a suggested gate threshold.
#pragma once

#include <cstdint>

#include "audio/voice_engine.h"

constexpr std::size_t CALIBRATION_FRAMES = 150;

struct CalibrationResult {
  enum class Kind { not_running, progress, done, failed };
  Kind kind = Kind::not_running;
  float progress = 0.0f;   // 0..1 while running
  std::uint32_t gate = 0;  // the suggested "gate", 1..46, when done
};

void start_noise_calibration(VoiceEngine& engine);
// Called for every processed frame of an engine without a packet queue; true
// while a measurement runs (also when it is full and waits to be taken).
bool record_calibration_level(VoiceEngine& engine, float level);
// Polled by the microphone test; taking a finished result ends the measurement.
CalibrationResult calibrate_noise_floor(VoiceEngine& engine);
