// Checking and decoding a 60 s voice message (3000 packets of speech-like
// sound at 64 kbit/s), and writing one, as the client does with a download,
// the recorder's preview and a finished recording.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "audio/audio_test_support.h"
#include "audio/voice_note.h"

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

}  // namespace

BENCHMARK_MAIN();
