// Checking and decoding a 60 s voice message (3000 packets of speech-like
// sound at 64 kbit/s), and writing one, as the client does with a download,
// the recorder's preview and a finished recording.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/main_layout_test_app.h"
#include "audio/audio_test_support.h"
#include "audio/voice_note.h"
#include "base/base64.h"
#include "call/received_sounds.h"
#include "call/sound_handles.h"
#include "state/voice_decode.h"

using namespace audio_test;

namespace {

std::vector<NoteBytes> minute_of_packets() {
  TestEncoder encoder(1, 64000);
  std::vector<NoteBytes> packets;
  for (std::size_t i = 0; i < 3000; ++i) {
    // A tone that wanders in pitch and level, so every packet carries sound.
    auto frame = tone(960, 180.0 + 40.0 * std::sin(i * 0.05), 0.1f + 0.2f * float(i % 25) / 25.0f, i * 960);
    packets.push_back(encoder.encode(frame));
  }
  return packets;
}

void BM_ReadOggOpus60Seconds(benchmark::State& state) {
  const NoteBytes file = write_ogg_opus(minute_of_packets()).get();
  for (auto _ : state) {
    auto samples = read_ogg_opus(file, 60);
    benchmark::DoNotOptimize(samples);
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_ReadOggOpus60Seconds)->Unit(benchmark::kMillisecond);

void BM_WriteOggOpus60Seconds(benchmark::State& state) {
  const auto packets = minute_of_packets();
  for (auto _ : state) {
    auto file = write_ogg_opus(packets);
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_WriteOggOpus60Seconds)->Unit(benchmark::kMillisecond);

// A hostile file: 55,555 pages without packets, each of a new logical stream
// (1.5 MB). The reader must refuse it quickly and without a stream state per
// serial; "peak_rss_mb" is the process's peak after reading it.
void BM_RefuseOggOfManyEmptyStreams(benchmark::State& state) {
  const NoteBytes file = audio_test::empty_pages_of_new_streams(55'555);
  for (auto _ : state) {
    auto samples = read_ogg_opus(file, 60);
    benchmark::DoNotOptimize(samples);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_RefuseOggOfManyEmptyStreams)->Unit(benchmark::kMillisecond);

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// The same file played three times as a soundboard sound in a call: the
// frame's call ("interface_us", each play) hands it to the record's worker;
// "rss_mb" is what the process holds once the worker has refused them all.
void BM_HostileBoardSoundInACall(benchmark::State& state) {
  ScreenTestApp t;
  AppState& app = *t.app;
  app.call_room = 12;
  app.call_streams = std::shared_ptr<CallStreams>(reinterpret_cast<CallStreams*>(new int(0)),
                                                  [](CallStreams* p) { delete reinterpret_cast<int*>(p); });
  const nlohmann::json event{{"t", "sound"}, {"room", 12}, {"uid", 2}, {"sound", 9},
                             {"data", base64_encode(audio_test::empty_pages_of_new_streams(55'555))}};
  const double before = resident_mb();
  double interface_us = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      auto start = std::chrono::steady_clock::now();
      play_received_sound(app, event);
      interface_us = std::max(interface_us, std::chrono::duration<double, std::micro>(
                                                std::chrono::steady_clock::now() - start).count());
    }
    while (play_decoded_board_sound(app)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  state.counters["interface_us"] = interface_us;
  state.counters["rss_before_mb"] = before;
  state.counters["rss_mb"] = resident_mb();
}
BENCHMARK(BM_HostileBoardSoundInACall)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
