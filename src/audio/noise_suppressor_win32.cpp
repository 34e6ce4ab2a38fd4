// The Windows build has no webrtc-audio-processing: there is no noise
// suppressor, and the capture chain goes on without one (as when it cannot
// be made), its speech probability unknown.
#include "audio/noise_suppressor.h"

#include <limits>

namespace webrtc {
class AudioProcessing {};
class VadLevelAnalyzer {};
}  // namespace webrtc

std::unique_ptr<NoiseSuppressor> NoiseSuppressor::create() { return nullptr; }

NoiseSuppressor::~NoiseSuppressor() = default;

float NoiseSuppressor::process(float*) { return std::numeric_limits<float>::quiet_NaN(); }
