// Small animated pictures (avatars, emotes) played by the clock: the frame on
// screen is the one that the time since decoding points at, whatever was
// drawn before, so a picture that scrolls into view resumes where the clock is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "media/rgba_image.h"

struct Texture;
class TextureHost;

constexpr int ANIMATION_MAX_SIDE = 160;                       // px, either side of the screen
constexpr std::size_t ANIMATION_MAX_FRAMES = 32;              // frames read from the file
constexpr std::uint64_t ANIMATION_DECODE_BUDGET = 2'000'000;  // bytes the decoder may hold
constexpr std::uint64_t ANIMATION_MIN_FRAME_MS = 60;
constexpr std::uint64_t ANIMATION_MAX_FRAME_MS = 2000;

struct AnimationFrame {
  RgbaImage image;
  std::uint64_t end_ms = 0;  // sum of this and every earlier frame's duration
};

struct AnimatedImage {
  std::vector<AnimationFrame> frames;  // at least 2, end times rising
  std::uint64_t total_ms = 0;
  std::chrono::steady_clock::time_point start;
  std::size_t current = 0;
};

// A GIF's delay (hundredths of a second) as the time its frame is shown.
std::uint64_t gif_frame_duration_ms(int delay_cs);

// Nothing when the bytes are no GIF, the screen lies outside 1..160 px or fewer
// than two frames decode; frames beyond the 32nd are ignored.
std::optional<AnimatedImage> decode_gif_frames(std::span<const std::uint8_t> bytes,
                                               std::chrono::steady_clock::time_point now);
// The same rules for an animated WebP.
std::optional<AnimatedImage> decode_webp_frames(std::span<const std::uint8_t> bytes,
                                                std::chrono::steady_clock::time_point now);
// GIF or animated WebP by the content.
std::optional<AnimatedImage> decode_animation(std::span<const std::uint8_t> bytes,
                                              std::chrono::steady_clock::time_point now);

struct AnimationPosition {
  std::size_t frame = 0;
  std::uint64_t ms_until_change = 0;
};
// Which frame is due `elapsed_ms` after the start, and for how much longer.
AnimationPosition animation_position(const AnimatedImage& animation, std::uint64_t elapsed_ms);

// Rewrites the texture when the due frame changed; returns the time until the
// next change, when the caller should draw again.
std::chrono::milliseconds advance_animation(AnimatedImage& animation, Texture& texture, TextureHost& host,
                                            std::chrono::steady_clock::time_point now);
