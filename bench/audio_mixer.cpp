// CPU per 10 ms output buffer of the playback mixer with 25 senders, and
// per received packet (decode and buffer rules).
#include <benchmark/benchmark.h>

#include "audio/audio_test_support.h"
#include "audio/mixer.h"
#include "audio/receive_buffers.h"

using namespace audio_test;

namespace {

void BM_MixerBuffer25Senders(benchmark::State& state) {
  auto e = active_engine({{"duck", 30}});
  auto [far_tx, far_rx] = make_spsc_queue<FarEndBlock>(FAR_END_QUEUE_BLOCKS);
  PlaybackState out = new_playback_state(e, {48000, 2, AudioSampleFormat::f32}, std::move(far_tx));
  // Tops up the 25 queues to 4800 stereo samples, 100 ms at 48 kHz or ten buffers of 480, so no
  // sender runs dry while a buffer is timed. The first call also creates the receivers, under keys
  // 1 to 24 and -25.
  auto refill = [&] {
    std::lock_guard held(e->lock);
    for (std::int64_t id = 1; id <= 25; ++id) {
      VoiceReceiver& r = e->receivers[id == 25 ? -25 : id];
      r.playing = true;
      while (r.queue.size() < 4800) r.queue.push({0.01f * float(id % 7), -0.01f});
    }
  };
  refill();
  std::vector<float> buffer(480 * 2);
  FarEndBlock block;
  for (auto _ : state) {
    on_playback_data(out, AudioSampleFormat::f32, buffer.data(), 480);
    benchmark::DoNotOptimize(buffer.data());
    state.PauseTiming();
    // Emptied outside the timing, so blocks cannot pile up in the fixed-size far-end queue from
    // one buffer to the next.
    while (far_rx.try_recv(block)) {}
    refill();
    state.ResumeTiming();
  }
}

void BM_ReceivePacket(benchmark::State& state) {
  auto e = active_engine();
  TestEncoder enc(1, 64000);
  std::vector<std::vector<std::uint8_t>> packets;
  for (int i = 0; i < 50; ++i) packets.push_back(enc.encode(tone(960, 300 + i, 0.3f, i * 960)));
  auto now = MonoClock::now();
  std::size_t i = 0;
  for (auto _ : state) {
    receive_voice_packet_at(*e, 7, packets[i++ % packets.size()], now);
    // The clock is simulated: it moves 20 ms a packet, the length of 960 samples at 48 kHz,
    // however fast the loop runs.
    now += std::chrono::milliseconds(20);
    state.PauseTiming();
    {
      std::lock_guard held(e->lock);
      // Nothing plays here, so the decoded sound is dropped before it can build up.
      e->receivers.at(7).queue.clear();
    }
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_MixerBuffer25Senders)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReceivePacket)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
