// Reading an animated WebP frame by frame: the demuxer gives the canvas size
// at once, and each frame comes out composed onto the canvas in RGBA. The
// animation decoder (which holds a canvas of its own) is made only when the
// first frame is asked for, so callers check the size before anything large
// exists.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

class WebpAnimationReader {
 public:
  // Nothing when the bytes are no WebP container. The bytes must outlive the reader.
  static std::unique_ptr<WebpAnimationReader> open(std::span<const std::uint8_t> bytes);
  ~WebpAnimationReader();

  int width() const { return width_; }
  int height() const { return height_; }
  // The container says it holds an animation.
  bool animated() const { return animated_; }

  // Whether another frame follows (false when the decoder cannot be made).
  bool has_more();
  // Composes the next frame: rgba() shows it (width x height x 4, until the
  // next call) and end_ms() is when it stops showing. False at the end, on
  // damaged data or when the decoder cannot be made.
  bool next();
  const std::uint8_t* rgba() const { return rgba_; }
  int end_ms() const { return end_ms_; }

  struct Parts;

 private:
  WebpAnimationReader() = default;
  bool start();

  std::unique_ptr<Parts> parts_;
  int width_ = 0;
  int height_ = 0;
  bool animated_ = false;
  const std::uint8_t* rgba_ = nullptr;
  int end_ms_ = 0;
};
