#include "ui/fonts.h"

#include <gtest/gtest.h>

#include "headless_frame.h"
#include "ui/icon_list.h"
#include "ui/icon_map.h"
#include "ui/widgets.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace {
bool has_glyph(ImFont* font, char32_t c) { return font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr; }
}  // namespace

TEST(Fonts, TextSizesTakeTheNearestBakedSizeAtOrAboveThem) {
  struct Case {
    FontFamily family;
    float asked;
    float baked;
  } cases[] = {
      {FontFamily::regular, 12, 12}, {FontFamily::regular, 11.5f, 12},    {FontFamily::regular, 13.5f, 14},
      {FontFamily::regular, 19, 19}, {FontFamily::regular, 14.0001f, 14}, {FontFamily::bold, 20, 22},
      {FontFamily::bold, 60, 28},    {FontFamily::icons, 18, 19},         {FontFamily::icons, 15, 15},
      {FontFamily::icons, 9, 15},
  };
  for (const Case& c : cases) EXPECT_EQ(ladder_size_for(c.family, c.asked), c.baked) << c.asked;
  for (float size = 12; size <= 19; ++size) EXPECT_EQ(ladder_size_for(FontFamily::regular, size), size);
}

TEST(Fonts, RegularAndBoldCarryCyrillicAndEmojiAboveTheBasicPlane) {
  HeadlessFrame ui;
  for (FontFamily family : {FontFamily::regular, FontFamily::bold}) {
    for (float size : font_ladder(family)) {
      ImFont* font = family_font(family, size);
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->FontSize, size);
      EXPECT_TRUE(has_glyph(font, U'Ж')) << size;
      EXPECT_TRUE(has_glyph(font, U'…')) << size;
      EXPECT_TRUE(has_glyph(font, 0x1F600)) << size;  // grinning face
      EXPECT_TRUE(has_glyph(font, 0x1F44D)) << size;  // thumbs up
      EXPECT_TRUE(has_glyph(font, 0x2764)) << size;   // heart
    }
  }
  ImFont* bold = family_font(FontFamily::bold, 15);
  ASSERT_GE(bold->ConfigDataCount, 2);
  EXPECT_STREQ(bold->ConfigData[0].Name, "bold 15");
  EXPECT_STREQ(bold->ConfigData[1].Name, "manrope 15");
  EXPECT_NE(family_font(FontFamily::regular, 15), bold);
  EXPECT_EQ(ImGui::GetIO().FontDefault, family_font(FontFamily::regular, 15));
}

TEST(Fonts, SharedEmojiSitOnTheTextBaselineAtTheTextSize) {
  HeadlessFrame ui;
  ImFont* small = family_font(FontFamily::regular, 12);
  ImFont* body = family_font(FontFamily::regular, 15);
  const ImFontGlyph* a = small->FindGlyphNoFallback(0x1F600);
  const ImFontGlyph* b = body->FindGlyphNoFallback(0x1F600);
  ASSERT_TRUE(a && b);
  // Both come from the same bake, scaled by the size ratio.
  EXPECT_NEAR(a->AdvanceX / b->AdvanceX, 12.0f / 15.0f, 0.01f);
  EXPECT_EQ(a->U0, b->U0);
  // The emoji's ink stays within the line, a little above the bottom.
  EXPECT_GE(b->Y0, -2.0f);
  EXPECT_LE(b->Y1, body->FontSize + 2.0f);
  EXPECT_GT(b->X1 - b->X0, 10.0f);
}

TEST(Fonts, IconFontHoldsTheListedIconsAndNoOthers) {
  HeadlessFrame ui;
  for (float size : font_ladder(FontFamily::icons)) {
    ImFont* icons = family_font(FontFamily::icons, size);
    for (std::string_view name : BAKED_ICONS) EXPECT_TRUE(has_glyph(icons, icon_codepoint(name))) << name;
    EXPECT_NE(icon_codepoint("volcano"), ICON_NONE);  // in the font, but drawn nowhere
    EXPECT_FALSE(has_glyph(icons, icon_codepoint("volcano")));
    EXPECT_FALSE(has_glyph(icons, U'A'));
  }
}

// Every icon name the sources carry (painters take names as literals, often
// through a variable or a ternary) must be baked, or its icon would vanish.
TEST(Fonts, EveryIconNameInTheSourcesIsBaked) {
  std::set<std::string_view> baked(std::begin(BAKED_ICONS), std::end(BAKED_ICONS));
  const std::regex literal("\"([a-z0-9]+(-[a-z0-9]+)*)\"");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KESTRUNE_SOURCE_DIR "/src")) {
    auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
      std::string name = (*it)[1];
      if (icon_codepoint(name) != ICON_NONE) {
        EXPECT_TRUE(baked.count(name)) << name << " in " << entry.path().filename() << " is not in ui/icon_list.h";
      }
    }
  }
  EXPECT_GT(files, 50u);
}

TEST(Fonts, AnIconThatIsNotBakedDrawsNothing) {
  HeadlessFrame ui;
  const ImU32 ink = IM_COL32(9, 8, 7, 255);
  ui.frame([&] { paint_icon(ImGui::GetWindowDrawList(), 200, 100, "volcano", 19, ink); });
  EXPECT_EQ(ui.count_color(ink), 0);  // not even the font's fallback mark
  ui.frame([&] { paint_icon(ImGui::GetWindowDrawList(), 200, 100, "search", 19, ink); });
  EXPECT_EQ(ui.count_color(ink), 4);
}

TEST(Fonts, RebuildingTheAtlasKeepsTheEmojiInTheTextFonts) {
  ImFontAtlas atlas;
  ImGuiContext* context = ImGui::CreateContext(&atlas);
  install_fonts(context);
  ImGui::SetCurrentContext(context);
  atlas.ClearTexData();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsRGBA32(&pixels, &w, &h);  // what a renderer does on a new device
  EXPECT_TRUE(has_glyph(family_font(FontFamily::bold, 17), 0x1F600));
  // The atlas stays modest in size: about 4 M pixels.
  EXPECT_LE(static_cast<long>(w) * h, 6L * 1024 * 1024);
  ImGui::DestroyContext(context);
}

TEST(Fonts, ASecondContextOnTheSameAtlasAdoptsItsFonts) {
  HeadlessFrame first;
  ImFont* font = family_font(FontFamily::regular, 15);
  int count = ImGui::GetIO().Fonts->Fonts.Size;
  HeadlessFrame second;
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, count);
  EXPECT_EQ(family_font(FontFamily::regular, 15), font);
  EXPECT_EQ(ImGui::GetIO().FontDefault, font);
}

TEST(Fonts, FontScopeDrawsTheToolkitsWidgetsAtTheAskedSizeAndNests) {
  HeadlessFrame ui;
  ui.frame([] {
    float outer_size = ImGui::GetFontSize();
    EXPECT_EQ(outer_size, BODY_TEXT_SIZE);
    {
      FontScope bold(FontFamily::bold, 13.5f);
      EXPECT_EQ(ImGui::GetFont(), family_font(FontFamily::bold, 13.5f));
      EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 13.5f);
      {
        FontScope same(FontFamily::bold, 14.0f);
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 14.0f);
      }
      EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 13.5f);
      ImGui::TextUnformatted("Привет 😀");
    }
    EXPECT_EQ(ImGui::GetFontSize(), outer_size);
    EXPECT_EQ(family_font(FontFamily::bold, 14)->Scale, 1.0f);
  });
}

TEST(Fonts, TextWithAnEmojiAboveTheBasicPlaneDrawsItsGlyph) {
  HeadlessFrame ui;
  ImVec2 plain = measure_text(FontFamily::regular, 15, "ab");
  ImVec2 with_emoji = measure_text(FontFamily::regular, 15, "ab😀");
  EXPECT_GT(with_emoji.x, plain.x + 10);
  ui.frame([] {
    draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, 15, {10, 10}, IM_COL32(1, 2, 3, 255), "😀");
  });
  EXPECT_EQ(ui.count_color(IM_COL32(1, 2, 3, 255)), 4);  // one glyph quad
}

TEST(Fonts, JoinersAndVariationSelectorsTakeNoRoom) {
  HeadlessFrame ui;
  for (FontFamily family : {FontFamily::regular, FontFamily::bold}) {
    ImFont* font = family_font(family, 15);
    for (unsigned c : {0x200Bu, 0x200Cu, 0x200Du, 0x2060u, 0xFE0Eu, 0xFE0Fu}) {
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      ASSERT_NE(glyph, nullptr) << std::hex << c;
      EXPECT_EQ(glyph->AdvanceX, 0.0f) << std::hex << c;
    }
  }
  // A heart with its emoji selector is as wide as the heart alone.
  EXPECT_EQ(measure_text(FontFamily::regular, 15, "\u2764\uFE0F").x, measure_text(FontFamily::regular, 15, "\u2764").x);
}

// Our build of the toolkit indexes glyphs in pages instead of one flat table up
// to the highest code point. Every answer must be the one the flat table would
// give, for every code point any font of ours reaches, so that a toolkit
// upgrade that changes either side shows here.
TEST(Fonts, ThePagedGlyphIndexAnswersAsTheFlatTableWould) {
  HeadlessFrame ui;
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ASSERT_GT(atlas->Fonts.Size, 0);
  for (const ImFont* font : atlas->Fonts) {
    // The flat table, built as the toolkit's own lookup build does: the last
    // glyph of a code point wins, everything else has no glyph and the
    // fallback's advance.
    constexpr int LAST = 0x1FFFF;
    std::vector<int> lookup(LAST + 1, -1);
    for (int i = 0; i < font->Glyphs.Size; ++i)
      if (font->Glyphs[i].Codepoint <= static_cast<unsigned>(LAST)) lookup[font->Glyphs[i].Codepoint] = i;
    std::size_t mismatches = 0;
    for (int c = 0; c <= LAST; ++c) {
      const ImFontGlyph* expected = lookup[c] >= 0 ? &font->Glyphs[lookup[c]] : nullptr;
      float advance = expected ? expected->AdvanceX : font->FallbackAdvanceX;
      const ImFontGlyph* found = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      bool same = found == expected && font->GetCharAdvance(static_cast<ImWchar>(c)) == advance &&
                  font->FindGlyph(static_cast<ImWchar>(c)) == (expected ? expected : font->FallbackGlyph);
      if (!same && ++mismatches <= 3) ADD_FAILURE() << font->GetDebugName() << " U+" << std::hex << c;
    }
    EXPECT_EQ(mismatches, 0u) << font->GetDebugName();
    // And it is small: a few pages, not a table up to the emoji planes.
    EXPECT_LT(font->IndexLookup.allocated_bytes() + font->IndexAdvanceX.allocated_bytes(), 256u * 1024)
        << font->GetDebugName();
  }
}

TEST(Fonts, CommonSymbolsHaveGlyphsInEveryTextSize) {
  HeadlessFrame ui;
  // The password dot, arrows, shapes, check marks, the quote bar and the replacement character.
  const char32_t symbols[] = {0x25CF, 0x25CB, 0x25B2, 0x25A0, 0x2190, 0x21D2,
                              0x2713, 0x2717, 0x2605, 0x2503, 0x2219, 0xFFFD};
  for (FontFamily family : {FontFamily::regular, FontFamily::bold}) {
    for (float size : font_ladder(family)) {
      ImFont* font = family_font(family, size);
      for (char32_t c : symbols)
        EXPECT_TRUE(has_glyph(font, c)) << std::hex << static_cast<unsigned>(c) << " at " << size;
      // A symbol is drawn at about the size of the text around it.
      const ImFontGlyph* dot = font->FindGlyphNoFallback(0x25CF);
      const ImFontGlyph* o = font->FindGlyphNoFallback(U'о');
      EXPECT_NEAR(dot->Y1 - dot->Y0, o->Y1 - o->Y0, size * 0.25f) << size;
    }
  }
  // Emoji keep their own face where both fonts have the code point.
  ImFont* body = family_font(FontFamily::regular, 15);
  EXPECT_EQ(body->FindGlyphNoFallback(0x21A9)->U0,
            family_font(FontFamily::regular, 14)->FindGlyphNoFallback(0x21A9)->U0);
}

TEST(Fonts, PasswordFieldsShowDotsAndTheStarComesBack) {
  HeadlessFrame ui;
  ImFont* font = family_font(FontFamily::regular, BODY_TEXT_SIZE);
  const ImFontGlyph star = *font->FindGlyphNoFallback('*');
  const ImFontGlyph* dot = font->FindGlyphNoFallback(0x25CF);
  ASSERT_NE(dot, nullptr);
  std::string password = "секрет";
  int dots = 0, stars = 0;
  ui.frame([&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    const int first = list->VtxBuffer.Size;
    captioned_field("Пароль", password, "", true);
    for (int v = first; v < list->VtxBuffer.Size; ++v) {
      dots += list->VtxBuffer[v].uv.x == dot->U0 && list->VtxBuffer[v].uv.y == dot->V0;
      stars += list->VtxBuffer[v].uv.x == star.U0 && list->VtxBuffer[v].uv.y == star.V0;
    }
  });
  EXPECT_EQ(dots, 6) << "one dot for each character";
  EXPECT_EQ(stars, 0);
  const ImFontGlyph* after = font->FindGlyphNoFallback('*');
  EXPECT_EQ(after->U0, star.U0);
  EXPECT_EQ(after->AdvanceX, star.AdvanceX);
}
