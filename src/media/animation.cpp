/*
 * Turns an animated GIF or WebP into full-size RGBA frames on one timeline, then picks the frame
 * to show from the clock. The decoders pass their frames through add_frame, which sums the
 * durations, and finish, which refuses anything too short and starts the clock. While the picture
 * is on screen, advance_animation asks animation_position which frame is due and uploads it only
 * if it differs from the stored current one. The texture must therefore hold frame 0 at first.
 */
#include "media/animation.h"

#include <algorithm>
#include <memory>

#include "media/texture.h"
#include "media/image_decode.h"
#include "media/image_gif.h"
#include "media/image_webp.h"

namespace {

bool screen_fits(int width, int height) {
  return width >= 1 && height >= 1 && width <= ANIMATION_MAX_SIDE && height <= ANIMATION_MAX_SIDE;
}

// Frames store when they end, not how long they last: durations of 100, 60 and 200 ms give ends of
// 100, 160 and 360. animation_position relies on these rising values for its binary search.
void add_frame(AnimatedImage& animation, int width, int height, const std::vector<std::uint8_t>& rgba,
               std::uint64_t duration_ms) {
  animation.total_ms += duration_ms;
  animation.frames.push_back({RgbaImage{width, height, rgba}, animation.total_ms});
}

std::optional<AnimatedImage> finish(AnimatedImage animation, std::chrono::steady_clock::time_point now) {
  if (animation.frames.size() < 2) return std::nullopt;
  animation.start = now;
  animation.current = 0;
  return animation;
}

}  // namespace

// A delay of 0 or 5 becomes 60 ms, 10 becomes 100 and 300 is cut to 2000. Negative values are
// raised to 0 before the cast, which would otherwise wrap them to huge numbers and end at the
// upper bound.
std::uint64_t gif_frame_duration_ms(int delay_cs) {
  std::uint64_t ms = static_cast<std::uint64_t>(std::max(delay_cs, 0)) * 10;
  return std::clamp(ms, ANIMATION_MIN_FRAME_MS, ANIMATION_MAX_FRAME_MS);
}

std::optional<AnimatedImage> decode_gif_frames(std::span<const std::uint8_t> bytes,
                                               std::chrono::steady_clock::time_point now) {
  // The screen is checked before the reader is opened, so an oversized file is refused early.
  auto screen = gif_screen_size(bytes);
  if (!screen || !screen_fits(screen->width, screen->height)) return std::nullopt;
  auto reader = GifReader::open(bytes, ANIMATION_DECODE_BUDGET);
  if (!reader) return std::nullopt;
  AnimatedImage animation;
  // Skipped frames count towards the limit too, so a file of undecodable frames cannot prolong the
  // loop.
  for (std::size_t seen = 0; seen < ANIMATION_MAX_FRAMES; ++seen) {
    GifReader::Step step = reader->next();
    if (step == GifReader::Step::end) break;
    if (step == GifReader::Step::skipped) continue;
    add_frame(animation, screen->width, screen->height, reader->rgba(), gif_frame_duration_ms(reader->delay_cs()));
  }
  return finish(std::move(animation), now);
}

std::optional<AnimatedImage> decode_webp_frames(std::span<const std::uint8_t> bytes,
                                                std::chrono::steady_clock::time_point now) {
  auto reader = WebpAnimationReader::open(bytes);
  if (!reader) return std::nullopt;
  const int width = reader->width();
  const int height = reader->height();
  if (!screen_fits(width, height)) return std::nullopt;
  if (!reader->animated() || !reader->has_more()) return std::nullopt;
  AnimatedImage animation;
  int previous_end = 0;
  const std::size_t frame_bytes = std::size_t(width) * height * 4;
  for (std::size_t seen = 0; seen < ANIMATION_MAX_FRAMES && reader->has_more(); ++seen) {
    if (!reader->next()) break;
    const std::uint8_t* pixels = reader->rgba();
    const int end = reader->end_ms();
    // WebP durations are in milliseconds; the same bounds as GIF apply.
    std::uint64_t duration = static_cast<std::uint64_t>(std::max(end - previous_end, 0));
    previous_end = end;
    // The pixels are copied, so the frames outlive the reader.
    add_frame(animation, width, height, std::vector<std::uint8_t>(pixels, pixels + frame_bytes),
              std::clamp(duration, ANIMATION_MIN_FRAME_MS, ANIMATION_MAX_FRAME_MS));
  }
  return finish(std::move(animation), now);
}

std::optional<AnimatedImage> decode_animation(std::span<const std::uint8_t> bytes,
                                              std::chrono::steady_clock::time_point now) {
  SniffResult sniff = sniff_image_format(bytes);
  if (sniff.kind != SniffResult::Kind::supported) return std::nullopt;
  if (sniff.format == ImageFormat::gif) return decode_gif_frames(bytes, now);
  if (sniff.format == ImageFormat::webp) return decode_webp_frames(bytes, now);
  return std::nullopt;
}

// With ends of 100 and 160, an elapsed time of 270 wraps to 110, which falls in frame 1 with 50 ms
// left. A position equal to an end belongs to the next frame, so 100 also gives frame 1.
AnimationPosition animation_position(const AnimatedImage& animation, std::uint64_t elapsed_ms) {
  // A total of 0 would make the remainder below a division by zero.
  if (animation.frames.empty() || animation.total_ms == 0) return {};
  std::uint64_t position = elapsed_ms % animation.total_ms;
  auto due = std::upper_bound(animation.frames.begin(), animation.frames.end(), position,
                              [](std::uint64_t p, const AnimationFrame& f) { return p < f.end_ms; });
  if (due == animation.frames.end()) due = animation.frames.begin();
  return {static_cast<std::size_t>(due - animation.frames.begin()), due->end_ms - position};
}

std::chrono::milliseconds advance_animation(AnimatedImage& animation, Texture& texture, TextureHost& host,
                                            std::chrono::steady_clock::time_point now) {
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - animation.start).count();
  // A clock reading earlier than the start counts as 0 instead of wrapping to a huge unsigned
  // value.
  AnimationPosition at = animation_position(animation, static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0)));
  // If several frames passed since the last call, only the one due now is uploaded.
  if (at.frame != animation.current && at.frame < animation.frames.size()) {
    animation.current = at.frame;
    const AnimationFrame& frame = animation.frames[at.frame];
    host.update(texture, frame.image.rgba.data(), frame.image.width, frame.image.height);
  }
  return std::chrono::milliseconds(at.ms_until_change);
}
