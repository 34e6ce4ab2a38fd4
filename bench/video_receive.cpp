// The cost of one received 1080p frame on a decoder thread: the chunk put
// together, H.264 decoded and the planes copied into the frame store (what
// the interface uploads as it is: the shader makes the colours). For
// comparison, what converting the same picture to RGBA on the processor
// would cost, and the shrinking of a picture shown small.
#include <benchmark/benchmark.h>

#include <chrono>

#include "moving_frame.h"
#include "video/share_encoder.h"
#include "video/video_chunk.h"
#include "video/video_router.h"

namespace {
constexpr std::uint32_t W = MOVING_FRAME_W, H = MOVING_FRAME_H;
constexpr int FRAMES = 60;  // two seconds at 30 fps, an IDR first

// The chunks of each frame as the receiver gets them (no kind byte).
const std::vector<std::vector<std::vector<std::uint8_t>>>& received_stream() {
  static const auto stream = [] {
    std::vector<std::vector<std::vector<std::uint8_t>>> out;
    auto now = std::chrono::steady_clock::now();
    auto encoder = configure_h264_encoder(1080, 30, 6, false, now);
    for (int i = 0; i < FRAMES; ++i) {
      now += std::chrono::milliseconds(33);
      auto result = fit_and_encode_frame(*encoder, moving_frame(i), W, H, now);
      std::vector<std::vector<std::uint8_t>> chunks;
      if (auto* f = std::get_if<EncodedFrame>(&result))
        for (auto& c : split_video_frame(*f, MEDIA_KIND_SCREEN)) chunks.emplace_back(c.begin() + 1, c.end());
      out.push_back(std::move(chunks));
    }
    return out;
  }();
  return stream;
}

// One frame of the watched stream through its decoder into the store.
void BM_DecodeIntoStore1080p(benchmark::State& state) {
  const auto& stream = received_stream();
  VideoFrameStore store;
  store.watched = 3;
  VideoDecoderState decoder;
  decoder.sender = 3;
  std::size_t i = 0, stored = 0;
  auto now = std::chrono::steady_clock::now();
  for (auto _ : state) {
    now += std::chrono::milliseconds(33);
    for (const auto& chunk : stream[i++ % stream.size()])
      if (decode_video_packet(decoder, chunk, store, now)) ++stored;
    std::lock_guard held(store.lock);
    store.frames.clear();
  }
  state.counters["stored"] = double(stored) / double(state.iterations());
}
BENCHMARK(BM_DecodeIntoStore1080p)->Unit(benchmark::kMillisecond);

// A frame of a stream shown small that is not kept: decoded only.
void BM_DecodeOnly1080p(benchmark::State& state) {
  const auto& stream = received_stream();
  VideoReassembly reassembly;
  std::size_t i = 0;
  for (auto _ : state)
    for (const auto& chunk : stream[i++ % stream.size()])
      benchmark::DoNotOptimize(reassemble_video_chunk(reassembly, 3, chunk, false));
}
BENCHMARK(BM_DecodeOnly1080p)->Unit(benchmark::kMillisecond);

I420Picture decoded_picture() {
  VideoReassembly reassembly;
  std::optional<I420Picture> picture;
  for (const auto& chunk : received_stream()[0]) picture = reassemble_video_chunk(reassembly, 3, chunk, true);
  return picture.value_or(I420Picture{});
}

// What the interface no longer does: the picture to RGBA on the processor.
void BM_ConvertToRgbaOnTheProcessor1080p(benchmark::State& state) {
  const I420Picture picture = decoded_picture();
  for (auto _ : state) benchmark::DoNotOptimize(i420_to_rgba(picture));
}
BENCHMARK(BM_ConvertToRgbaOnTheProcessor1080p)->Unit(benchmark::kMillisecond);

void BM_ShrinkForASmallTile1080p(benchmark::State& state) {
  const I420Picture picture = decoded_picture();
  for (auto _ : state) benchmark::DoNotOptimize(downscale_preview(picture));
}
BENCHMARK(BM_ShrinkForASmallTile1080p)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
