#include "audio/echo_canceller.h"

#include <modules/audio_processing/include/audio_processing.h>

#include <array>

#include "audio/voice_engine.h"

namespace {

constexpr int RATE = 48000;

}  // namespace

std::unique_ptr<EchoCanceller> EchoCanceller::create(std::string& error) {
  std::unique_ptr<EchoCanceller> ec(new EchoCanceller());
  if (!ec->build(error)) return nullptr;
  return ec;
}

EchoCanceller::~EchoCanceller() = default;

bool EchoCanceller::build(std::string& error) {
  // The builder hands over the only reference: deleting it ends it.
  apm_.reset(webrtc::AudioProcessingBuilder().Create());
  if (!apm_) {
    error = "Не удалось создать эхоподавитель";
    return false;
  }
  webrtc::AudioProcessing::Config config;
  config.echo_canceller.enabled = true;
  config.echo_canceller.mobile_mode = false;
  // The chain has its own high-pass, switched by the user's setting.
  config.echo_canceller.enforce_high_pass_filtering = false;
  config.high_pass_filter.enabled = false;
  config.noise_suppression.enabled = false;
  config.gain_controller1.enabled = false;
  config.gain_controller2.enabled = false;
  apm_->ApplyConfig(config);
  webrtc::ProcessingConfig streams = {{webrtc::StreamConfig(RATE, 1), webrtc::StreamConfig(RATE, 1),
                                       webrtc::StreamConfig(RATE, 1), webrtc::StreamConfig(RATE, 1)}};
  if (apm_->Initialize(streams) != webrtc::AudioProcessing::kNoError) {
    error = "Не удалось настроить эхоподавитель";
    apm_.reset();
    return false;
  }
  return true;
}

void EchoCanceller::far_end(const float* block) {
  const float* channels[1] = {block};
  webrtc::StreamConfig config(RATE, 1);
  apm_->AnalyzeReverseStream(channels, config);
  residual_.far_end(block);
}

bool EchoCanceller::process(float* block) {
  std::array<float, BLOCK_SAMPLES> out;
  const float* src[1] = {block};
  float* dst[1] = {out.data()};
  webrtc::StreamConfig config(RATE, 1);
  // The canceller finds the delay between what plays and what the
  // microphone hears itself; the figure given here is only its start.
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
