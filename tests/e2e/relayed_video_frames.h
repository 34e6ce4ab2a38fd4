// What the loopback service relayed to one watcher, put together again frame
// by frame with the client's own chunk reader.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "loopback_service.h"
#include "video/video_chunk.h"

struct RelayedVideoFrame {
  std::vector<std::uint8_t> bytes;
  bool key = false;
  std::chrono::steady_clock::time_point at;  // when the service passed on its last chunk
};

// The screen frames (kind 2) relayed to `watcher`, in order.
inline std::vector<RelayedVideoFrame> frames_for(const LoopbackService& service, std::int64_t watcher) {
  std::vector<RelayedVideoFrame> out;
  ChunkAssembler assembler;
  for (const RelayedVideo& r : service.relayed_video()) {
    if (r.to != watcher || r.data.size() < 9 || r.data[0] != 2) continue;
    std::vector<std::uint8_t> chunk(r.data.begin() + 9, r.data.end());
    auto result = assembler.add(r.from, chunk);
    if (result.frame)
      out.push_back(
          {std::vector<std::uint8_t>(result.frame->bytes.begin(), result.frame->bytes.end()), result.frame->key, r.at});
  }
  return out;
}

// Frames [from, to) as one Annex B stream, for ffprobe and ffmpeg.
inline void write_stream(const std::filesystem::path& path, const std::vector<RelayedVideoFrame>& frames,
                         std::size_t from, std::size_t to) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = from; i < to; ++i)
    out.write(reinterpret_cast<const char*>(frames[i].bytes.data()), std::streamsize(frames[i].bytes.size()));
}
