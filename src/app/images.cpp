/*
 * Decodes a PNG held in memory into RGBA bytes, or returns nothing when stb_image rejects it.
 */
#include "app/images.h"

#include <cstring>

#include <stb/stb_image.h>

std::optional<RgbaImage> decode_embedded_png(std::span<const std::uint8_t> png) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
  if (!pixels) return std::nullopt;
  // The last argument asked for four channels whatever the file holds, so a 2 x 3 image copies 24
  // bytes.
  RgbaImage image{w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h * 4)};
  stbi_image_free(pixels);
  return image;
}
