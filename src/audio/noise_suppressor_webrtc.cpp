#include "audio/noise_suppressor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <array>
#include <cmath>

#include "audio/voice_engine.h"

std::unique_ptr<NoiseSuppressor> NoiseSuppressor::create() {
  std::unique_ptr<NoiseSuppressor> ns(new NoiseSuppressor());
  ns->apm_.reset(webrtc::AudioProcessing::Create());
  if (!ns->apm_) return nullptr;
  using AP = webrtc::AudioProcessing;
  if (ns->apm_->Initialize(48000, 48000, 48000, AP::kMono, AP::kMono, AP::kMono) != AP::kNoError ||
      ns->apm_->noise_suppression()->Enable(true) != AP::kNoError ||
      ns->apm_->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) != AP::kNoError)
    return nullptr;
  return ns;
}

NoiseSuppressor::~NoiseSuppressor() = default;

float NoiseSuppressor::process(float* block) {
  std::array<float, BLOCK_SAMPLES> out;
  const float* src[1] = {block};
  float* dst[1] = {out.data()};
  webrtc::StreamConfig config(48000, 1);
  if (apm_->ProcessStream(src, config, config, dst) != webrtc::AudioProcessing::kNoError) return NAN;
  std::copy(out.begin(), out.end(), block);
  return apm_->noise_suppression()->speech_probability();
}
