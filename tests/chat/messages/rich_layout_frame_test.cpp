// Formatted message text painted in real frames: the glyphs the draw list
// holds, read back, must spell the body, and a space after a span must show
// at least as wide as the same space in plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "chat/messages/rich_layout.h"
#include "chat/messages/rich_text.h"
#include "ui/headless_frame.h"

namespace {

// One painted glyph quad, or one fill rectangle, as it lies on the frame.
struct Painted {
  char32_t c = 0;  // 0 for a fill
  float left = 0, right = 0;
};

// Glyphs are told apart by the atlas cell they sample.
std::map<std::pair<float, float>, char32_t> glyph_cells() {
  std::map<std::pair<float, float>, char32_t> cells;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible) cells.emplace(std::make_pair(g.U0, g.V0), static_cast<char32_t>(g.Codepoint));
  return cells;
}

// The quads a frame added to `list` from `first`: glyphs sample an atlas
// cell, fills sample the one white pixel.
std::vector<Painted> read_back(const ImDrawList& list, int first) {
  const auto cells = glyph_cells();
  std::vector<Painted> out;
  for (int v = first; v + 3 < list.VtxBuffer.Size; v += 4) {
    float lo = 1e9f, hi = -1e9f, u = 1e9f, t = 1e9f;
    for (int k = 0; k < 4; ++k) {
      lo = std::min(lo, list.VtxBuffer[v + k].pos.x);
      hi = std::max(hi, list.VtxBuffer[v + k].pos.x);
      u = std::min(u, list.VtxBuffer[v + k].uv.x);
      t = std::min(t, list.VtxBuffer[v + k].uv.y);
    }
    const auto found = cells.find({u, t});
    const bool is_fill = list.VtxBuffer[v].uv.x == list.VtxBuffer[v + 2].uv.x;
    if (!is_fill && found == cells.end()) continue;
    out.push_back(Painted{is_fill ? 0 : found->second, lo, hi});
  }
  // Fills come before the text they lie under; order all by position.
  std::stable_sort(out.begin(), out.end(), [](const Painted& a, const Painted& b) { return a.left < b.left; });
  return out;
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_decode(text, i);
    out.push_back(c.code);
    i += c.length;
  }
  return out;
}

struct Reading {
  std::u32string glyphs;    // the painted letters in order, spaces not painted
  std::vector<float> gaps;  // the clear width before each painted letter
};

// Reads the painted letters left to right. A letter's gap is the clear width
// before it: from the right edge of what is painted before it (a letter or a
// fill) to its own left edge, or to the left edge of the fill it sits on.
Reading read(const std::vector<Painted>& painted) {
  Reading r;
  float edge = -1e9f;
  bool on_fill = false;
  float fill_gap = 0;
  for (const Painted& p : painted) {
    if (p.c == 0) {
      fill_gap = p.left - edge;
      on_fill = true;
      edge = std::max(edge, p.right);
      continue;
    }
    r.glyphs.push_back(p.c);
    r.gaps.push_back(on_fill ? fill_gap : p.left - edge);
    on_fill = false;
    edge = std::max(edge, p.right);
  }
  return r;
}

std::vector<Painted> paint(HeadlessFrame& ui, const std::vector<rich::Run>& runs) {
  std::vector<Painted> painted;
  ui.frame([&] {
    ImGui::SetCursorScreenPos(ImVec2(10.3f, 10));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int first = list->VtxBuffer.Size;
    rich::styled_label(ImGui::GetID("body"), runs, 900.0f, false);
    painted = read_back(*list, first);
  });
  return painted;
}

}  // namespace

TEST(RichTextFrame, SpacesAfterFormattedSpansShowOnScreen) {
  HeadlessFrame ui;
  for (const std::string body :
       {"@boris тест", "*курсив* текст", "*курсив* `код()`", "@boris тест *курсив* текст", "~~нет~~ @a_b и `x` тут"}) {
    SCOPED_TRACE(body);
    const std::vector<rich::Run> runs = rich::layout_lines(body, false);
    const std::u32string shown = decode(rich::layout_text(runs));
    const Reading formatted = read(paint(ui, runs));

    // The same visible text as one plain run is the measure of a space.
    std::vector<rich::Run> plain(1);
    plain[0].text = rich::layout_text(runs);
    const Reading reference = read(paint(ui, plain));

    std::u32string letters;
    for (char32_t c : shown)
      if (c != U' ') letters.push_back(c);
    ASSERT_EQ(formatted.glyphs, letters) << "the painted glyphs spell the body";
    ASSERT_EQ(reference.glyphs, letters);

    // Walk the shown text: every letter that follows a space keeps at least
    // the clear width it has in plain text.
    std::size_t letter = 0;
    bool after_space = false;
    for (char32_t c : shown) {
      if (c == U' ') {
        after_space = true;
        continue;
      }
      if (after_space) {
        EXPECT_GE(formatted.gaps[letter], reference.gaps[letter] - 0.25f)
            << "space before letter " << letter << " is " << formatted.gaps[letter] << " px, plain "
            << reference.gaps[letter];
      }
      after_space = false;
      ++letter;
    }
  }
}

TEST(RichTextFrame, ABodyIsLaidOutOnceForEachWidthAndUnusedLayoutsGo) {
  HeadlessFrame ui;
  rich::BodyLayouts layouts;
  const std::string word(100000, 'w');
  const rich::BodyLayouts::Entry* first = &layouts.get(word, false, 600, 1);
  EXPECT_GT(first->layout.rows, 100);
  EXPECT_EQ(&layouts.get(word, false, 600, 2), first) << "the same body at the same width is laid out once";
  const rich::BodyLayouts::Entry& narrower = layouts.get(word, false, 400, 3);
  EXPECT_NE(&narrower, first);
  EXPECT_GT(narrower.layout.rows, first->layout.rows);
  // A changed body, or its spoilers shown, is laid out anew.
  EXPECT_NE(&layouts.get(word + "x", false, 600, 4), first);
  EXPECT_EQ(layouts.get("a ||b||", true, 600, 5).runs[1].text, "b");
  EXPECT_EQ(layouts.get("a ||b||", false, 600, 5).runs[1].text, rich::hidden_spoiler_text);
  // Many bodies drawn once each, long ago, do not pile up.
  for (int i = 0; i < 2000; ++i) layouts.get("строка " + std::to_string(i), false, 600, 10 + i);
  EXPECT_LE(layouts.size(), 512u);
  EXPECT_EQ(layouts.get("строка 1999", false, 600, 3000).runs[0].text, "строка 1999");
}
