/*
 * Rebuilds a line of text as a coverage mask from the font atlas, then scores the mask against a
 * screenshot pixel by pixel. The mask is made once per text and can serve many searches. A search
 * first finds the placement with the smallest colour error, and a second pass over that placement
 * counts how many inked and empty pixels agree. The monochrome check reads the screenshot at the
 * place a search returned, so it belongs after a successful one. The toolkit context behind the
 * atlas is shared by the whole process.
 */
#include "glyph_match.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/utf8.h"
#include "imgui.h"

namespace {
// One toolkit context with the client's fonts, for reading the atlas.
void ensure_font_context() {
  // The context stays current for the rest of the process, so later masks reuse the same atlas.
  static std::once_flag once;
  std::call_once(once, [] {
    ImGuiContext* context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    install_fonts(context);
  });
}

// Moves `i` past the character it decodes; the caller's loop has no increment of its own.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const Utf8Char c = utf8_decode(text, i);
  i += c.length;
  return c.code;
}

float sample(const unsigned char* rgba, int width, int height, float u, float v) {
  // Texel centres at (i + 0.5) / size, as GL_LINEAR samples them.
  const float x = u * width - 0.5f, y = v * height - 0.5f;
  // With width 4 and u = 0.375, x is 1.0, so texel 1 counts alone. At u = 0, x is -0.5 and both
  // neighbours clamp to texel 0.
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  const auto texel = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, width - 1);
    ty = std::clamp(ty, 0, height - 1);
    // Only the alpha byte of the RGBA texel is read, as the glyph's coverage.
    return rgba[(static_cast<std::size_t>(ty) * width + tx) * 4 + 3] / 255.0f;
  };
  const float top = texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx;
  const float bottom = texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}
}  // namespace

TextMask render_text_mask(FontFamily family, float size, std::string_view text) {
  ensure_font_context();
  ImFont* font = family_font(family, size);
  unsigned char* pixels = nullptr;
  int atlas_w = 0, atlas_h = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &atlas_w, &atlas_h);
  const ImVec2 extent = measure_text(family, size, text);
  TextMask mask;
  // An extent of 41.3 x 17 gives a 44 x 19 mask; the spare pixels leave room for glyph edges that
  // reach past the measured box.
  mask.width = static_cast<int>(std::ceil(extent.x)) + 2;
  mask.height = static_cast<int>(std::ceil(extent.y)) + 2;
  mask.alpha.assign(static_cast<std::size_t>(mask.width) * mask.height, 0.0f);
  // Glyph quads and advances are stored at the font's own size and are scaled to the requested
  // one.
  const float scale = size / font->FontSize;
  float x = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_code_point(text, i);
    const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
    if (glyph == nullptr) continue;
    if (glyph->Visible) {
      const float gx0 = x + glyph->X0 * scale, gy0 = glyph->Y0 * scale;
      const float gx1 = x + glyph->X1 * scale, gy1 = glyph->Y1 * scale;
      for (int py = std::max(0, static_cast<int>(std::floor(gy0)));
           py < std::min(mask.height, static_cast<int>(std::ceil(gy1))); ++py) {
        for (int px = std::max(0, static_cast<int>(std::floor(gx0)));
             px < std::min(mask.width, static_cast<int>(std::ceil(gx1))); ++px) {
          const float cx = px + 0.5f, cy = py + 0.5f;
          // A pixel counts when its centre lies in the quad: from 2.6 to 5.4, columns 3 and 4 are
          // drawn, while 2 and 5 are visited and skipped.
          if (cx < gx0 || cx >= gx1 || cy < gy0 || cy >= gy1) continue;
          const float u = glyph->U0 + (cx - gx0) / (gx1 - gx0) * (glyph->U1 - glyph->U0);
          const float v = glyph->V0 + (cy - gy0) / (gy1 - gy0) * (glyph->V1 - glyph->V0);
          float& a = mask.alpha[static_cast<std::size_t>(py) * mask.width + px];
          // Overlapping quads add up, capped at full coverage.
          a = std::min(1.0f, a + sample(pixels, atlas_w, atlas_h, u, v));
        }
      }
    }
    // Invisible glyphs such as spaces still move the pen.
    x += glyph->AdvanceX * scale;
  }
  return mask;
}

TextMatch find_text_in(const Screenshot& shot, const TextMask& mask, int x0, int y0, int x1, int y1, Rgb text,
                       Rgb background) {
  TextMatch best;
  const double pixels = static_cast<double>(mask.width) * mask.height * 3;
  for (int oy = y0; oy <= y1; ++oy) {
    for (int ox = x0; ox <= x1; ++ox) {
      // Placements whose box leaves the screenshot are skipped, so `at` is only asked for pixels
      // inside it.
      if (!shot.contains(ox, oy) || !shot.contains(ox + mask.width - 1, oy + mask.height - 1)) continue;
      double sum = 0;
      // A row that takes the sum past the best total so far ends the placement early. For a 44 x
      // 19 mask and a best error of 12, that is 12 * 2508 = 30096.
      const double limit = best.error * pixels;
      for (int y = 0; y < mask.height && sum <= limit; ++y) {
        for (int x = 0; x < mask.width; ++x) {
          const float a = mask.at(x, y);
          const Screenshot::Pixel p = shot.at(ox + x, oy + y);
          sum += std::abs(background.r + (text.r - background.r) * a - p.r) +
                 std::abs(background.g + (text.g - background.g) * a - p.g) +
                 std::abs(background.b + (text.b - background.b) * a - p.b);
        }
      }
      // The strict comparison keeps the first of equal placements, in order from top to bottom and
      // left to right.
      if (sum / pixels < best.error) {
        best.error = sum / pixels;
        best.x = ox;
        best.y = oy;
      }
    }
  }
  // No placement fitted in the screenshot, so there are no pixels to count and both shares stay 0.
  if (best.error >= 1e9) return best;
  int ink = 0, ink_ok = 0, holes = 0, holes_ok = 0;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const float a = mask.at(x, y);
      const Screenshot::Pixel p = shot.at(best.x + x, best.y + y);
      const double diff = std::abs(background.r + (text.r - background.r) * a - p.r) +
                          std::abs(background.g + (text.g - background.g) * a - p.g) +
                          std::abs(background.b + (text.b - background.b) * a - p.b);
      // Half-covered edge pixels enter neither count. The limits 60 and 30 apply to the sum over
      // three channels, not to each one.
      if (a > 0.7f) {
        ++ink;
        ink_ok += diff < 60;
      } else if (a < 0.02f) {
        ++holes;
        holes_ok += diff < 30;
      }
    }
  }
  best.ink_hits = ink ? static_cast<double>(ink_ok) / ink : 0;
  best.hole_hits = holes ? static_cast<double>(holes_ok) / holes : 0;
  return best;
}

// Takes a match with a real place, since the pixels are read without a bounds check. A mask
// without any well-covered pixel gives false.
bool match_is_monochrome(const Screenshot& shot, const TextMask& mask, const TextMatch& match) {
  int inked = 0;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      if (mask.at(x, y) < 0.7f) continue;
      const Screenshot::Pixel p = shot.at(match.x + x, match.y + y);
      // (120, 130, 150) passes with differences of 10 and 20; (120, 130, 160) fails on 30.
      if (std::abs(p.r - p.g) > 24 || std::abs(p.g - p.b) > 24) return false;
      ++inked;
    }
  }
  return inked > 0;
}
