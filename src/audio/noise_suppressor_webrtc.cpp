/*
 * Wraps the WebRTC audio processor, with noise suppression as its one enabled stage, and a
 * separate speech detector. Each block goes through the suppressor first and its output then feeds
 * the detector, so both keep state from block to block and need the blocks of one signal in order.
 */
#include "audio/noise_suppressor.h"

#include <modules/audio_processing/agc2/vad_with_level.h>
#include <modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/voice_engine.h"

namespace {

constexpr int RATE = 48000;
// The detector's own smoothing would delay the rise of every talk spurt;
// the gate has its hold instead.
constexpr float NO_SMOOTHING = 1.0f;

}  // namespace

std::unique_ptr<NoiseSuppressor> NoiseSuppressor::create() {
  std::unique_ptr<NoiseSuppressor> ns(new NoiseSuppressor());
  ns->apm_.reset(webrtc::AudioProcessingBuilder().Create());
  if (!ns->apm_) return nullptr;
  webrtc::AudioProcessing::Config config;
  config.noise_suppression.enabled = true;
  config.noise_suppression.level = webrtc::AudioProcessing::Config::NoiseSuppression::kHigh;
  // The capture chain does its own high-pass, gain and echo cancelling, so these stages stay off
  // here.
  config.high_pass_filter.enabled = false;
  config.echo_canceller.enabled = false;
  config.gain_controller1.enabled = false;
  config.gain_controller2.enabled = false;
  ns->apm_->ApplyConfig(config);
  webrtc::ProcessingConfig streams = {{webrtc::StreamConfig(RATE, 1), webrtc::StreamConfig(RATE, 1),
                                       webrtc::StreamConfig(RATE, 1), webrtc::StreamConfig(RATE, 1)}};
  if (ns->apm_->Initialize(streams) != webrtc::AudioProcessing::kNoError) return nullptr;
  ns->vad_ = std::make_unique<webrtc::VadLevelAnalyzer>(NO_SMOOTHING);
  return ns;
}

// Defined here because the header only declares the library's types, and deleting them needs their
// full definitions.
NoiseSuppressor::~NoiseSuppressor() = default;

float NoiseSuppressor::process(float* block) {
  std::array<float, BLOCK_SAMPLES> out;
  const float* src[1] = {block};
  float* dst[1] = {out.data()};
  webrtc::StreamConfig config(RATE, 1);
  // On an error the caller's block is still the unsuppressed input, since the output went to a
  // separate array.
  if (apm_->ProcessStream(src, config, config, dst) != webrtc::AudioProcessing::kNoError) return NAN;
  // Copied out before the scaling below, so the caller's block stays at full scale 1.0.
  std::copy(out.begin(), out.end(), block);
  // The detector hears what the suppressor left (steady noise alone reads as
  // speech to it), at ±32768.
  for (float& x : out) x *= 32768.0f;
  const float* view[1] = {out.data()};
  float probability = vad_->AnalyzeFrame(webrtc::AudioFrameView<const float>(view, 1, BLOCK_SAMPLES)).speech_probability;
  // A NaN from here, unlike the one above, comes with a block that is already suppressed.
  return std::isfinite(probability) ? std::clamp(probability, 0.0f, 1.0f) : NAN;
}
