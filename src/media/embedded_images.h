// Pixels of the images the program carries itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "media/rgba_image.h"

// Decodes one of the embedded PNG files (trusted input of known size); an
// image decoded ahead by predecode_embedded_images is handed over once.
std::optional<RgbaImage> decode_embedded_png(std::span<const std::uint8_t> png);
// Decodes the textures' images ahead of need, on any thread.
void predecode_embedded_images();

// Names of the textures made from embedded images; they survive a sign-out.
inline constexpr const char* EMBEDDED_TEXTURE_NAMES[] = {"logo", "pet0", "pet1", "pet2", "pet3",
                                                         "pet4", "pet5", "pet6", "pet7", "sky"};
