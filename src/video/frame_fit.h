// The geometry of a shared picture: the crop in thousandths of the source,
// the 16:9 box it is fitted into before encoding, the camera inset's place,
// and the small preview the share dialog and the call view draw.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A crop in thousandths of the source's width and height.
struct CropRect {
  std::uint32_t l = 0, t = 0, r = 1000, b = 1000;
  bool whole() const { return l == 0 && t == 0 && r == 1000 && b == 1000; }
};

struct PixelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

constexpr std::uint32_t SHARE_MIN_SIDE = 16;  // pictures below this are skipped
constexpr std::uint32_t SHARE_MAX_SIDE = 16384;

// The pixels a crop takes of a w x h picture; none when the crop is invalid
// or leaves less than 16 pixels either way.
std::optional<PixelRect> crop_pixels(const CropRect& crop, std::uint32_t w, std::uint32_t h);

// The encoded size of a w x h picture for the target height: fitted into the
// 16:9 box `target` lines tall, never enlarged, rounded down to even; none
// when it would be below 16 pixels.
struct FitSize {
  std::uint32_t width = 0, height = 0;
};
std::optional<FitSize> fit_encode_size(std::uint32_t w, std::uint32_t h, std::uint32_t target);

// Where the camera inset goes on a W x H picture.
struct PipLayout {
  std::uint8_t mirror = 0;    // 0 or 1
  std::uint8_t corner = 3;    // bit 0 right, bit 1 bottom
  std::uint8_t percent = 24;  // of the picture's width, 12..40
};
struct InsetPlacement {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  std::uint32_t radius = 0, border = 0;
};
std::optional<InsetPlacement> place_inset(std::uint32_t w, std::uint32_t h, std::uint32_t cam_w, std::uint32_t cam_h,
                                          const PipLayout& layout);

// Draws a BGRA camera picture over a BGRA work picture at `place`: nearest
// neighbour scaling (mirrored when asked), rounded corners that leave the work
// picture, and a light border inside them.
void draw_inset(std::span<std::uint8_t> work, std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> camera,
                std::uint32_t cam_w, std::uint32_t cam_h, const InsetPlacement& place, bool mirror);

// The local preview: RGBA, alpha 255, nearest neighbour into a 380 x 200 box
// (960 x 540 when large), never enlarged.
struct PreviewFrame {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
  float width_f = 0, height_f = 0;
};
PreviewFrame fit_preview_frame(std::span<const std::uint8_t> bgra, std::uint32_t w, std::uint32_t h, bool large);
