// The client's text against FreeType's own rendering of the same font file at
// the same size: glyph positions must agree, and both renderings are kept as
// one picture in $KESTRUNE_ARTIFACTS (FreeType above, the client below).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "embedded.h"
#include "headless_frame.h"
#include "ui/fonts.h"

namespace {

struct Gray {
  int width = 0, height = 0;
  std::vector<float> ink;  // 0..1 coverage
  void blend(int x, int y, float a) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    float& p = ink[static_cast<std::size_t>(y) * width + x];
    p = std::min(1.0f, p + a * (1.0f - p));
  }
};

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : lead & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

// FreeType on its own: the face sized so that its line (ascender to
// descender) is `size` pixels, as the toolkit defines a font's size; pens
// advance by the outlines' own advances, and each glyph is rendered at its
// fractional pen position. Returns the pen position of every character.
std::vector<float> freetype_rendering(std::span<const std::uint8_t> file, float size, std::string_view text, float x,
                                      float baseline, Gray& out) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<float> pens;
  if (FT_Init_FreeType(&library) != 0) return pens;
  if (FT_New_Memory_Face(library, file.data(), static_cast<FT_Long>(file.size()), 0, &face) == 0) {
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(std::lround(size * 64));
    FT_Request_Size(face, &request);
    float pen = x;
    for (char32_t c : code_points(text)) {
      pens.push_back(pen);
      if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
      const float whole = std::floor(pen);
      FT_Outline_Translate(&face->glyph->outline, std::lround((pen - whole) * 64), 0);
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
          for (unsigned col = 0; col < bitmap.width; ++col) {
            out.blend(static_cast<int>(whole) + face->glyph->bitmap_left + static_cast<int>(col),
                      static_cast<int>(baseline) - face->glyph->bitmap_top + static_cast<int>(row),
                      bitmap.buffer[row * bitmap.pitch + col] / 255.0f);
          }
        }
      }
      pen += static_cast<float>(face->glyph->linearHoriAdvance) / 65536.0f;
    }
    pens.push_back(pen);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return pens;
}

// What the client paints: the draw list's glyph quads, sampled from the atlas
// with bilinear filtering as the GPU does. Returns each quad's left edge.
std::vector<float> client_rendering(const ImDrawList& list, int first_vertex, Gray& out) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  unsigned char* pixels = nullptr;
  int tw = 0, th = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &tw, &th);
  const auto sample = [&](float u, float v) {
    const float fx = u * tw - 0.5f, fy = v * th - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float ax = fx - x0, ay = fy - y0;
    const auto at = [&](int x, int y) {
      x = std::clamp(x, 0, tw - 1);
      y = std::clamp(y, 0, th - 1);
      return pixels[static_cast<std::size_t>(y) * tw + x] / 255.0f;
    };
    return (at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
           (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay;
  };
  std::vector<float> lefts;
  // Each glyph is one quad of four vertices: top-left, top-right, bottom-right, bottom-left.
  for (int v = first_vertex; v + 3 < list.VtxBuffer.Size; v += 4) {
    const ImDrawVert& a = list.VtxBuffer[v];
    const ImDrawVert& c = list.VtxBuffer[v + 2];
    lefts.push_back(a.pos.x);
    for (int y = static_cast<int>(std::floor(a.pos.y)); y < static_cast<int>(std::ceil(c.pos.y)); ++y) {
      for (int x = static_cast<int>(std::floor(a.pos.x)); x < static_cast<int>(std::ceil(c.pos.x)); ++x) {
        const float px = x + 0.5f, py = y + 0.5f;
        if (px < a.pos.x || px >= c.pos.x || py < a.pos.y || py >= c.pos.y) continue;
        const float u = a.uv.x + (c.uv.x - a.uv.x) * (px - a.pos.x) / (c.pos.x - a.pos.x);
        const float t = a.uv.y + (c.uv.y - a.uv.y) * (py - a.pos.y) / (c.pos.y - a.pos.y);
        out.blend(x, y, sample(u, t));
      }
    }
  }
  return lefts;
}

// Ink per column, summed over all rows.
std::vector<float> column_ink(const Gray& image) {
  std::vector<float> column(image.width, 0.0f);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) column[x] += image.ink[static_cast<std::size_t>(y) * image.width + x];
  return column;
}

// Centre of the ink of columns [from, to).
float ink_centre(const std::vector<float>& column, int from, int to) {
  float mass = 0, moment = 0;
  for (int x = from; x < to; ++x) {
    mass += column[x];
    moment += column[x] * (x + 0.5f);
  }
  return mass > 0 ? moment / mass : 0.0f;
}

// The widest stretch of blank columns between the first and the last ink.
std::pair<int, int> widest_gap(const std::vector<float>& column) {
  int first = 0, last = static_cast<int>(column.size()) - 1;
  while (first < last && column[first] < 0.05f) ++first;
  while (last > first && column[last] < 0.05f) --last;
  std::pair<int, int> best{0, 0};
  for (int x = first; x <= last;) {
    if (column[x] >= 0.05f) {
      ++x;
      continue;
    }
    int end = x;
    while (end <= last && column[end] < 0.05f) ++end;
    if (end - x > best.second - best.first) best = {x, end};
    x = end;
  }
  return best;
}

void save(const Gray& image, const char* name) {
  const char* artifacts = std::getenv("KESTRUNE_ARTIFACTS");
  const std::filesystem::path folder = artifacts ? artifacts : std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(folder);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  for (std::size_t i = 0; i < image.ink.size(); ++i) {
    const unsigned char g = static_cast<unsigned char>(255 - std::lround(image.ink[i] * 255));
    rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = g;
  }
  stbi_write_png((folder / name).c_str(), image.width, image.height, 3, rgb.data(), image.width * 3);
}

}  // namespace

TEST(TextRendering, GlyphsSitWhereFreeTypePutsThemAtTheSameSize) {
  HeadlessFrame ui;
  const std::string text = "Алиса Смирнова";
  const std::vector<char32_t> chars = code_points(text);
  // Body text of messages and the body style: one between two bakes, one baked.
  for (float size : {15.5f, 15.0f}) {
    SCOPED_TRACE(size);
    constexpr float X = 10, TOP = 6;
    Gray reference{140, 24, std::vector<float>(140 * 24, 0.0f)};
    ImFont* font = family_font(FontFamily::regular, size);
    ASSERT_NE(font, nullptr);
    const float baseline = TOP + IM_ROUND(font->Ascent) * size / font->FontSize;
    const std::vector<float> pens =
        freetype_rendering(embedded_assets().font_manrope, size, text, X, std::round(baseline), reference);
    ASSERT_EQ(pens.size(), chars.size() + 1);

    Gray client{140, 24, std::vector<float>(140 * 24, 0.0f)};
    std::vector<float> lefts;
    ui.frame([&] {
      ImDrawList* list = ImGui::GetWindowDrawList();
      const int first = list->VtxBuffer.Size;
      draw_text(list, FontFamily::regular, size, ImVec2(X, TOP), IM_COL32_WHITE, text);
      lefts = client_rendering(*list, first, client);
    });

    // Pen positions: every visible glyph's quad starts at its pen plus the
    // glyph's own offset, so the pen is recovered from the quad.
    std::vector<float> client_pens;
    const float scale = size / font->FontSize;
    std::size_t quad = 0;
    for (char32_t c : chars) {
      const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
      if (!glyph->Visible) continue;
      ASSERT_LT(quad, lefts.size());
      client_pens.push_back(lefts[quad++] - glyph->X0 * scale);
    }
    std::vector<float> reference_pens;
    for (std::size_t i = 0; i < chars.size(); ++i)
      if (chars[i] != U' ') reference_pens.push_back(pens[i]);
    ASSERT_EQ(client_pens.size(), reference_pens.size());
    for (std::size_t i = 0; i < client_pens.size(); ++i)
      EXPECT_NEAR(client_pens[i], reference_pens[i], 0.3f) << "glyph " << i;
    // The word space in particular.
    const float space = pens[6] - pens[5];
    EXPECT_NEAR(client_pens[5] - client_pens[4], reference_pens[5] - reference_pens[4], 0.3f);
    EXPECT_NEAR(measure_text(FontFamily::regular, size, " ").x, space, 0.05f);

    // On the pictures: each word's ink lies where FreeType's does, and the
    // blank between the words is as wide.
    const std::vector<float> want = column_ink(reference), got = column_ink(client);
    const auto [gap_from, gap_to] = widest_gap(want);
    const auto [got_from, got_to] = widest_gap(got);
    EXPECT_NEAR(got_from, gap_from, 1);
    EXPECT_NEAR(got_to - got_from, gap_to - gap_from, 1);
    EXPECT_NEAR(ink_centre(got, 0, got_from), ink_centre(want, 0, gap_from), 0.3f);
    EXPECT_NEAR(ink_centre(got, got_to, client.width), ink_centre(want, gap_to, reference.width), 0.3f);

    Gray both{140, 48, reference.ink};
    both.ink.insert(both.ink.end(), client.ink.begin(), client.ink.end());
    save(both, size == 15.5f ? "text_vs_freetype_15_5.png" : "text_vs_freetype_15.png");
  }
}
