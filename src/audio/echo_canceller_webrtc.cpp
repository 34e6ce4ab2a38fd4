#include "audio/echo_canceller.h"

#include <modules/audio_processing/include/audio_processing.h>

#include <array>

#include "audio/voice_engine.h"

namespace {

constexpr int RATE = 48000;

}  // namespace

struct EchoCanceller::State {
  std::unique_ptr<webrtc::AudioProcessing> apm;
};

std::unique_ptr<EchoCanceller> EchoCanceller::create(std::string& error) {
  std::unique_ptr<EchoCanceller> ec(new EchoCanceller());
  if (!ec->build(error)) return nullptr;
  return ec;
}

EchoCanceller::~EchoCanceller() = default;

bool EchoCanceller::build(std::string& error) {
  state_ = std::make_unique<State>();
  // The builder hands over the only reference: deleting it ends it.
  state_->apm.reset(webrtc::AudioProcessingBuilder().Create());
  auto& apm = state_->apm;
  if (!apm) {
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
  apm->ApplyConfig(config);
  webrtc::ProcessingConfig streams = {{webrtc::StreamConfig(RATE, 1), webrtc::StreamConfig(RATE, 1),
                                       webrtc::StreamConfig(RATE, 1), webrtc::StreamConfig(RATE, 1)}};
  if (apm->Initialize(streams) != webrtc::AudioProcessing::kNoError) {
    error = "Не удалось настроить эхоподавитель";
    apm.reset();
    return false;
  }
  return true;
}

void EchoCanceller::far_end(const float* block) {
  // A canceller that could not be rebuilt after a reset passes blocks by.
  if (!state_->apm) return;
  const float* channels[1] = {block};
  webrtc::StreamConfig config(RATE, 1);
  state_->apm->AnalyzeReverseStream(channels, config);
}

bool EchoCanceller::process(float* block) {
  if (!state_->apm) return false;
  std::array<float, BLOCK_SAMPLES> out;
  const float* src[1] = {block};
  float* dst[1] = {out.data()};
  webrtc::StreamConfig config(RATE, 1);
  // The canceller finds the delay between what plays and what the
  // microphone hears itself; the figure given here is only its start.
  state_->apm->set_stream_delay_ms(0);
  if (state_->apm->ProcessStream(src, config, config, dst) != webrtc::AudioProcessing::kNoError) return false;
  std::copy(out.begin(), out.end(), block);
  return true;
}

bool EchoCanceller::reset() {
  std::string error;
  return build(error);
}
