// The files linked into the program: fonts, the icon map and our own images.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct EmbeddedAssets {
  std::span<const std::uint8_t> font_manrope;  // Manrope Medium (500)
  std::span<const std::uint8_t> font_bold;     // Manrope ExtraBold
  std::span<const std::uint8_t> font_icons;    // Lucide
  std::span<const std::uint8_t> font_emoji;    // Noto Emoji, monochrome outlines
  std::span<const std::uint8_t> font_symbols;  // DejaVu Sans, for symbols the others lack
  std::string_view icon_map;                   // icon name -> code point, JSON
  std::span<const std::uint8_t> logo;          // 256 x 256 PNG, also the window icon
  std::span<const std::uint8_t> pets[8];       // 160 x 160 PNG pictures
  std::span<const std::uint8_t> sky;           // 1920 x 1080 PNG background
};

const EmbeddedAssets& embedded_assets();
