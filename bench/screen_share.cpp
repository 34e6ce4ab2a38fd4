// The cost of one shared 1080p frame, stage by stage and together: the
// screen grab (MIT-SHM, with the change check and the opaque copy), BGRA to
// I420, and the H.264 encoding on fixed slices. Needs an X display for the
// grab (DISPLAY); the other stages run without one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include <libyuv/convert.h>

#include "platform/screen_capture.h"
#include "moving_frame.h"
#include "video/share_encoder.h"

namespace {
constexpr std::uint32_t W = MOVING_FRAME_W, H = MOVING_FRAME_H;

void BM_GrabScreen1080p(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no X display");
  std::string error;
  auto grabber = open_monitor_grabber({0, 0, int(W), int(H)}, true, error);
  if (!grabber) return state.SkipWithError(error.c_str());
  std::vector<std::uint8_t> pixels;
  std::uint32_t w = 0, h = 0;
  for (auto _ : state) benchmark::DoNotOptimize(grabber->grab(pixels, w, h, error));
}
BENCHMARK(BM_GrabScreen1080p)->Unit(benchmark::kMillisecond);

void BM_BgraToI420_1080p(benchmark::State& state) {
  auto frame = moving_frame(0);
  I420Picture yuv;
  yuv.resize(W, H);
  for (auto _ : state)
    libyuv::ARGBToI420(frame.data(), int(W) * 4, yuv.y(), int(W), yuv.u(), int(W / 2), yuv.v(), int(W / 2), int(W),
                       int(H));
}
BENCHMARK(BM_BgraToI420_1080p)->Unit(benchmark::kMillisecond);

void BM_EncodeShare1080p(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> frames;
  for (int i = 0; i < 8; ++i) frames.push_back(moving_frame(i));
  auto now = std::chrono::steady_clock::now();
  auto encoder = configure_h264_encoder(1080, 60, 6, false, now);
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    now += std::chrono::milliseconds(16);
    auto result = fit_and_encode_frame(*encoder, frames[i++ % frames.size()], W, H, now);
    if (auto* f = std::get_if<EncodedFrame>(&result)) bytes += f->bytes.size();
  }
  state.counters["bytes/frame"] = double(bytes) / double(state.iterations());
  state.counters["threads"] = h264_thread_count();
}
BENCHMARK(BM_EncodeShare1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Grab, convert and encode one frame, as the sender does for a 60 fps share.
void BM_GrabConvertEncode1080p(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) return state.SkipWithError("no X display");
  std::string error;
  auto grabber = open_monitor_grabber({0, 0, int(W), int(H)}, true, error);
  if (!grabber) return state.SkipWithError(error.c_str());
  auto now = std::chrono::steady_clock::now();
  auto encoder = configure_h264_encoder(1080, 60, 6, false, now);
  std::vector<std::uint8_t> pixels = moving_frame(0);
  std::uint32_t w = W, h = H;
  int step = 0;
  auto moving = moving_frame(1);
  for (auto _ : state) {
    if (grabber->grab(pixels, w, h, error) == GrabStatus::failed) return state.SkipWithError(error.c_str());
    // The test screen stands still; encode a moving picture of the same size.
    const auto& picture = (++step & 1) ? moving : pixels;
    now += std::chrono::milliseconds(16);
    benchmark::DoNotOptimize(fit_and_encode_frame(*encoder, picture, W, H, now));
  }
}
BENCHMARK(BM_GrabConvertEncode1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
