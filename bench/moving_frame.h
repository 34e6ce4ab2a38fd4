// The test picture of the video benchmarks: a busy desktop-like 1920 x 1080
// BGRA picture that moves a little every frame (so the encoder has work).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

inline constexpr std::uint32_t MOVING_FRAME_W = 1920, MOVING_FRAME_H = 1080;

inline std::vector<std::uint8_t> moving_frame(int step) {
  constexpr std::uint32_t W = MOVING_FRAME_W, H = MOVING_FRAME_H;
  std::vector<std::uint8_t> bgra(std::size_t(W) * H * 4);
  std::mt19937 rng(7);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      std::uint8_t* p = &bgra[(std::size_t(y) * W + x) * 4];
      const std::uint32_t u = x + std::uint32_t(step) * 8;
      p[0] = std::uint8_t(u ^ y);
      p[1] = std::uint8_t((u / 32 + y / 32) & 1 ? 220 : 30);
      p[2] = std::uint8_t(y * 2 + (rng() & 15));
      p[3] = 255;
    }
  return bgra;
}
