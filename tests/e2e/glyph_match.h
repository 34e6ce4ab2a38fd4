// Finds text in a screenshot the way the client's font atlas draws it: the
// text is laid out with the atlas's glyphs (the same quads and bilinear
// sampling as the renderer), blended from a background to a text colour, and
// slid over a search area; the best place and how well it fits come back.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "desktop_session.h"
#include "ui/fonts.h"

struct TextMask {
  int width = 0, height = 0;
  std::vector<float> alpha;  // coverage 0..1, row-major
  float at(int x, int y) const { return alpha[static_cast<std::size_t>(y) * width + x]; }
};

// The coverage of `text` drawn with `family` at `size`, its top-left corner at
// the origin of the text's line box.
TextMask render_text_mask(FontFamily family, float size, std::string_view text);

struct Rgb {
  int r = 0, g = 0, b = 0;
};
constexpr Rgb rgb_of(std::uint32_t rrggbb) {
  return {static_cast<int>((rrggbb >> 16) & 0xFF), static_cast<int>((rrggbb >> 8) & 0xFF),
          static_cast<int>(rrggbb & 0xFF)};
}

struct TextMatch {
  int x = 0, y = 0;      // top-left corner of the best place
  double error = 1e9;    // mean absolute difference per channel (0..255) over the mask's box
  double ink_hits = 0;   // share of well-covered pixels whose colour is close to the expected blend
  double hole_hits = 0;  // share of uncovered pixels that show the background
};

// Slides the mask over the top-left corners inside [x0, x1] x [y0, y1].
TextMatch find_text_in(const Screenshot& shot, const TextMask& mask, int x0, int y0, int x1, int y1, Rgb text,
                       Rgb background);

// Every well-covered pixel of the match is grey (|R-G|, |G-B| small): drawn
// from a monochrome glyph in a grey text colour.
bool match_is_monochrome(const Screenshot& shot, const TextMask& mask, const TextMatch& match);
