#include "audio/echo_canceller.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <array>

#include "audio/voice_engine.h"

std::unique_ptr<EchoCanceller> EchoCanceller::create(std::string& error) {
  std::unique_ptr<EchoCanceller> ec(new EchoCanceller());
  if (!ec->build(error)) return nullptr;
  return ec;
}

EchoCanceller::~EchoCanceller() = default;

bool EchoCanceller::build(std::string& error) {
  webrtc::Config config;
  config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
  config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
  apm_.reset(webrtc::AudioProcessing::Create(config));
  if (!apm_) {
    error = "Не удалось создать эхоподавитель";
    return false;
  }
  using AP = webrtc::AudioProcessing;
  if (apm_->Initialize(48000, 48000, 48000, AP::kMono, AP::kMono, AP::kMono) != AP::kNoError ||
      apm_->echo_cancellation()->Enable(true) != AP::kNoError ||
      apm_->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression) != AP::kNoError) {
    error = "Не удалось настроить эхоподавитель";
    apm_.reset();
    return false;
  }
  return true;
}

void EchoCanceller::far_end(const float* block) {
  const float* channels[1] = {block};
  apm_->AnalyzeReverseStream(channels, BLOCK_SAMPLES, 48000, webrtc::AudioProcessing::kMono);
  residual_.far_end(block);
}

bool EchoCanceller::process(float* block) {
  std::array<float, BLOCK_SAMPLES> out;
  const float* src[1] = {block};
  float* dst[1] = {out.data()};
  webrtc::StreamConfig config(48000, 1);
  // The delay-agnostic estimator finds the real delay; 0 is only its start.
  apm_->set_stream_delay_ms(0);
  if (apm_->ProcessStream(src, config, config, dst) != webrtc::AudioProcessing::kNoError) return false;
  std::copy(out.begin(), out.end(), block);
  residual_.process(block);
  return true;
}

bool EchoCanceller::reset() {
  residual_.reset();
  std::string error;
  return build(error);
}
