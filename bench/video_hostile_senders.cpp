// What a hostile service can make the receiving side of video cost: a timed
// replay through the real router and decoders, printing the process's
// resident memory and thread count at the start, at their peak and at the end
// of each run.
//   new-senders: 100 one-chunk 4K key frames a second for 10 s, each from a new
//          sender, to a client that watches nothing;
//   many-refs: ten senders within the decoder cap, each sending 4K key frames
//          whose SPS announces 16 reference frames, all of them watched.
// Each run in a process of its own, so one does not start from the other's memory:
//   bench_video_hostile_senders new-senders|many-refs [seconds, default 10]
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "video/h264_sps_writer.h"
#include "video/share_encoder.h"
#include "video/video_chunk.h"
#include "video/video_router.h"

namespace {
using namespace std::chrono_literals;

struct Usage {
  long rss_kb = 0;
  long threads = 0;
};

Usage usage_now() {
  Usage u;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") status >> u.rss_kb;
    else if (key == "Threads:") status >> u.threads;
  }
  return u;
}

// Samples the usage every 20 ms and keeps the peaks.
class Sampler {
 public:
  Sampler() : thread_([this] {
      while (!stop_) {
        const Usage u = usage_now();
        peak_rss_ = std::max(peak_rss_.load(), u.rss_kb);
        peak_threads_ = std::max(peak_threads_.load(), u.threads);
        std::this_thread::sleep_for(20ms);
      }
    }) {}
  ~Sampler() {
    stop_ = true;
    thread_.join();
  }
  long peak_rss() const { return peak_rss_; }
  long peak_threads() const { return peak_threads_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> peak_rss_{0}, peak_threads_{0};
  std::thread thread_;
};

// One 4K key frame of the client's own encoder as one received chunk (no kind byte).
std::vector<std::uint8_t> key_frame_chunk(std::uint32_t refs) {
  const std::uint32_t w = 3840, h = 2160;
  auto now = std::chrono::steady_clock::now();
  auto encoder = configure_h264_encoder(h, 30, 20, false, now);
  std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < bgra.size(); ++i) bgra[i] = std::uint8_t((i / 4 % w) / 15 + (i / 4 / w) / 9);
  auto result = fit_and_encode_frame(*encoder, bgra, w, h, now + 33ms);
  auto* frame = std::get_if<EncodedFrame>(&result);
  if (!frame) {
    std::fprintf(stderr, "the encoder gave no frame\n");
    std::exit(1);
  }
  if (refs) frame->bytes = rewrite_frame_sps(frame->bytes, [refs](H264Sps& s) { s.max_num_ref_frames = refs; });
  auto chunks = split_video_frame(*frame, MEDIA_KIND_SCREEN);
  if (chunks.size() != 1) {
    std::fprintf(stderr, "the key frame takes %zu chunks\n", chunks.size());
    std::exit(1);
  }
  return {chunks[0].begin() + 1, chunks[0].end()};
}

void report(const char* run, const Usage& start, const Sampler& sampler, const Usage& end, long decoded) {
  std::printf("%s\n  start: %6ld MB RSS, %4ld threads\n  peak:  %6ld MB RSS, %4ld threads\n"
              "  end:   %6ld MB RSS, %4ld threads\n  pictures stored: %ld\n",
              run, start.rss_kb / 1024, start.threads, sampler.peak_rss() / 1024, sampler.peak_threads(),
              end.rss_kb / 1024, end.threads, decoded);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  const std::string run = argc > 1 ? argv[1] : "";
  const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  if (run != "new-senders" && run != "many-refs") {
    std::fprintf(stderr, "usage: %s new-senders|many-refs [seconds]\n", argv[0]);
    return 2;
  }
  if (run == "new-senders") {
    const std::vector<std::uint8_t> plain = key_frame_chunk(0);
    auto store = std::make_shared<VideoFrameStore>();
    std::atomic<long> stored{0};
    const Usage start = usage_now();
    Sampler sampler;
    {
      auto router = spawn_video_router(store, [&] { ++stored; });
      auto next = std::chrono::steady_clock::now();
      std::int64_t id = 1000;
      for (int i = 0; i < 100 * seconds; ++i) {
        router.try_send(VideoPacket{id++, plain});
        next += 10ms;
        std::this_thread::sleep_until(next);
        std::lock_guard held(store->lock);
        store->frames.clear();  // the interface takes the pictures every frame
      }
    }
    std::this_thread::sleep_for(1s);
    report("new-senders: 100 new 4K senders a second, nothing watched", start, sampler, usage_now(), stored);
  } else {
    const std::vector<std::uint8_t> hostile = key_frame_chunk(16);
    auto store = std::make_shared<VideoFrameStore>();
    const std::int64_t screens[] = {1, 2, 3, 4}, extras[] = {2, 3, 4}, cameras[] = {5, 6, 7, 8, 9, 10};
    show_video_screens(*store, screens[0], extras);
    show_video_cameras(*store, cameras);
    std::atomic<long> stored{0};
    const Usage start = usage_now();
    Sampler sampler;
    {
      auto router = spawn_video_router(store, [&] { ++stored; });
      auto next = std::chrono::steady_clock::now();
      for (int round = 0; round < 10 * seconds; ++round) {
        for (std::int64_t s = 1; s <= 10; ++s) {
          router.try_send(VideoPacket{s <= 4 ? s : -s, hostile});
          next += 10ms;
          std::this_thread::sleep_until(next);
        }
        std::lock_guard held(store->lock);
        store->frames.clear();
      }
    }
    std::this_thread::sleep_for(1s);
    report("many-refs: ten watched 4K senders announcing 16 reference frames", start, sampler, usage_now(), stored);
  }
}
