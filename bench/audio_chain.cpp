// CPU per 20 ms microphone frame through the whole chain: echo canceller,
// filters, suppressor, gate, gain, limiter and the Opus encode; and per
// 10 ms block for the echo canceller and the noise suppressor alone.
#include <benchmark/benchmark.h>

#include "audio/audio_test_support.h"

using namespace audio_test;

namespace {

std::vector<float> test_signal() {
  // Ten seconds of a voiced tone in syllables over hiss.
  std::vector<float> v(480000);
  std::uint32_t seed = 9;
  for (std::size_t i = 0; i < v.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    double t = double(i) / 48000.0;
    double env = std::pow(std::sin(std::numbers::pi * std::fmod(t * 4, 1.0)), 2);
    v[i] = static_cast<float>(0.2 * env * std::sin(2 * std::numbers::pi * 180 * t) +
                              0.004 * (static_cast<std::int32_t>(seed) / 2147483648.0));
  }
  return v;
}

void run_chain(benchmark::State& state, nlohmann::json settings) {
  ChainHarness h(std::move(settings));
  auto [far_tx, far_rx] = make_spsc_queue<FarEndBlock>(FAR_END_QUEUE_BLOCKS);
  h.processor->echo_far_end = std::move(far_rx);
  auto signal = test_signal();
  // What the loudspeakers play: unrelated to the microphone, so the canceller
  // works without removing the voice.
  std::vector<float> remote(BLOCK_SAMPLES * 1000);
  for (std::size_t i = 0; i < remote.size(); ++i)
    remote[i] = 0.05f * static_cast<float>(std::sin(2 * std::numbers::pi * 523 * double(i) / 48000.0));
  std::size_t far_pos = 0;
  std::size_t pos = 0;
  std::size_t sent = 0;
  std::array<float, FRAME_SAMPLES> frame;
  for (auto _ : state) {
    if (pos + FRAME_SAMPLES > signal.size()) pos = 0;
    FarEndBlock far;
    for (int b = 0; b < 2; ++b) {
      std::copy_n(remote.begin() + far_pos, BLOCK_SAMPLES, far.begin());
      far_pos = (far_pos + BLOCK_SAMPLES) % remote.size();
      far_tx.try_send(far);
    }
    std::copy_n(signal.begin() + pos, FRAME_SAMPLES, frame.begin());
    process_capture_frame(*h.processor, frame);
    while (h.queue.try_recv()) ++sent;
    pos += FRAME_SAMPLES;
  }
  state.counters["sent_share"] = double(sent) / double(state.iterations());
}

void BM_ChainDefaultSettings(benchmark::State& state) { run_chain(state, nlohmann::json::object()); }
void BM_ChainEveryFrameSent(benchmark::State& state) { run_chain(state, {{"gate", 0}, {"background", 12}}); }

// The first frame after push-to-talk is pressed starts from fresh codec,
// canceller and suppressor state: the one frame that costs more.
void BM_ChainFirstFrameAfterIdle(benchmark::State& state) {
  ChainHarness h(nlohmann::json::object());
  auto [far_tx, far_rx] = make_spsc_queue<FarEndBlock>(FAR_END_QUEUE_BLOCKS);
  h.processor->echo_far_end = std::move(far_rx);
  auto signal = test_signal();
  std::array<float, FRAME_SAMPLES> frame;
  for (auto _ : state) {
    state.PauseTiming();
    h.processor->reset_pending = true;
    std::copy_n(signal.begin() + 48000, FRAME_SAMPLES, frame.begin());
    state.ResumeTiming();
    process_capture_frame(*h.processor, frame);
    state.PauseTiming();
    while (h.queue.try_recv()) {}
    state.ResumeTiming();
  }
}

// One 10 ms block through the echo canceller, its far end learnt first.
void BM_EchoCancellerBlock(benchmark::State& state) {
  std::string error;
  auto ec = EchoCanceller::create(error);
  if (!ec) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto signal = test_signal();
  std::vector<float> remote(signal.size());
  for (std::size_t i = 0; i < remote.size(); ++i)
    remote[i] = 0.05f * static_cast<float>(std::sin(2 * std::numbers::pi * 523 * double(i) / 48000.0));
  std::size_t pos = 0;
  std::array<float, BLOCK_SAMPLES> block;
  for (auto _ : state) {
    if (pos + BLOCK_SAMPLES > signal.size()) pos = 0;
    ec->far_end(remote.data() + pos);
    std::copy_n(signal.begin() + pos, BLOCK_SAMPLES, block.begin());
    ec->process(block.data());
    benchmark::DoNotOptimize(block);
    pos += BLOCK_SAMPLES;
  }
}

// One 10 ms block through the noise suppressor and its speech probability.
void BM_NoiseSuppressorBlock(benchmark::State& state) {
  auto ns = NoiseSuppressor::create();
  if (!ns) {
    state.SkipWithError("no noise suppressor");
    return;
  }
  auto signal = test_signal();
  std::size_t pos = 0;
  std::array<float, BLOCK_SAMPLES> block;
  for (auto _ : state) {
    if (pos + BLOCK_SAMPLES > signal.size()) pos = 0;
    std::copy_n(signal.begin() + pos, BLOCK_SAMPLES, block.begin());
    benchmark::DoNotOptimize(ns->process(block.data()));
    pos += BLOCK_SAMPLES;
  }
}

}  // namespace

BENCHMARK(BM_EchoCancellerBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoiseSuppressorBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainFirstFrameAfterIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainDefaultSettings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainEveryFrameSent)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
