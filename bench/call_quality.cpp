// A whole call measured on the real clock: two clients in the demo voice
// room of the loopback service, devices on paced pipes (see
// tests/audio/loopback/call_quality.h). One run takes about 40 s; the
// figures are reported as counters and printed in full, each against its
// aim. The CPU of the audio processing library per 10 ms block is measured
// by bench_audio_chain.
#include <benchmark/benchmark.h>

#include "audio/loopback/call_quality.h"

namespace {

void BM_CallQuality(benchmark::State& state) {
  for (auto _ : state) {
    TempFolder home;
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("LOCALAPPDATA", home.path().c_str(), 1);
    LoopbackService service;
    SessionConfig config;
    config.base_url = service.base_url();
    config.extra_ca_file = service.ca_file().string();
    call_quality::Figures f = call_quality::measure_call(config, home.path() / "call");
    if (!f.error.empty()) {
      state.SkipWithError(f.error.c_str());
      return;
    }
    call_quality::print(f);
    call_quality::print_aims(f);
    state.counters["mouth_to_ear_ms"] = f.delay_median;
    state.counters["client_share_ms"] = f.delay_median - f.setup_median - call_quality::OPUS_DELAY_MS;
    state.counters["p10_p90_ms"] = f.delay_p90 - f.delay_p10;
    state.counters["dropout_ms"] = f.longest_dropout_ms;
    state.counters["noise_raise_db"] = f.noise_raise_db;
    state.counters["echo_loss_worst_db"] = f.worst_echo_loss_db;
    state.counters["echo_loss_open_worst_db"] = f.worst_open_echo_loss_db;
    state.counters["stoi"] = f.stoi_clean;
    state.counters["stoi_noisy"] = f.stoi_noisy;
    state.counters["snr_clean_db"] = f.snr_clean_db;
    state.counters["stages_ms"] = call_quality::stages_ms(f);
  }
}
BENCHMARK(BM_CallQuality)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
