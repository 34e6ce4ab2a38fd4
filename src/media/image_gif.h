// Frame-by-frame GIF reading and GIF writing. Reading composites each frame
// onto the logical screen with its disposal applied, and refuses any frame
// whose buffers would not fit the caller's allocation budget before it
// allocates them; writing quantises RGBA frames to a palette.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct GifScreen {
  int width = 0;
  int height = 0;
};

// The logical screen size from the header, or nothing when this is no GIF.
std::optional<GifScreen> gif_screen_size(std::span<const std::uint8_t> bytes);

class GifReader {
 public:
  enum class Step { frame, skipped, end };

  // Nothing when the bytes are no GIF or the screen itself exceeds the budget.
  // The bytes must outlive the reader.
  static std::unique_ptr<GifReader> open(std::span<const std::uint8_t> bytes, std::uint64_t budget);
  ~GifReader();

  GifScreen screen() const { return screen_; }
  // Decodes the next frame onto the screen. `frame`: rgba() shows it and
  // delay_cs() is its delay in hundredths of a second. `skipped`: the frame
  // could not be decoded within the budget; the screen is unchanged. `end`:
  // no more frames (also after damaged data).
  Step next();
  const std::vector<std::uint8_t>& rgba() const { return canvas_; }
  int delay_cs() const { return delay_cs_; }

 private:
  GifReader() = default;

 public:
  struct Source;

 private:
  std::unique_ptr<Source> source_;
  void* gif_ = nullptr;
  GifScreen screen_;
  std::uint64_t budget_ = 0;
  std::vector<std::uint8_t> canvas_, saved_;
  int delay_cs_ = 0;
  // What the previous frame's disposal asks of the screen before this one.
  int pending_disposal_ = 0;
  int prev_x_ = 0, prev_y_ = 0, prev_w_ = 0, prev_h_ = 0;
  bool ended_ = false;
};

struct GifEncodeFrame {
  const std::uint8_t* rgba = nullptr;  // width x height x 4
  int delay_cs = 0;
};
// A looping GIF of same-sized frames; pixels with alpha below 128 become
// transparent. Nothing when the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_looping_gif(int width, int height,
                                                            std::span<const GifEncodeFrame> frames);
