/*
 * Checks how text is shortened, first by character count and then by pixel width, with an ellipsis
 * marking the cut. Most width tests pass ten_per_char as the measuring function, so the expected
 * strings can be worked out by hand without a font. The final test measures with the real bold
 * font inside a headless frame and therefore checks bounds instead of an exact string.
 */
#include "ui/text_fit.h"

#include <gtest/gtest.h>

#include "headless_frame.h"
#include "ui/fonts.h"

namespace {
// Ten pixels a character: widths that are easy to reason about.
float ten_per_char(std::string_view text) { return 10.0f * static_cast<float>(utf8_length(text)); }

// Counts non-overlapping matches. The search resumes what.size() bytes after a hit, so `what` must
// not be empty or the position would never advance.
std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}
}  // namespace

TEST(TextFit, EllipsizeKeepsTheFirstCharactersAndMarksTheCut) {
  struct Case {
    const char* text;
    std::size_t max;
    const char* expected;
  } cases[] = {
      {"Привет", 6, "Привет"}, {"Привет!", 6, "Привет…"}, {"", 6, ""},       {"", 0, ""},
      {"a", 0, "…"},           {"😀😀😀", 2, "😀😀…"},         {"abc", 3, "abc"}, {"abcd", 3, "abc…"},
  };
  // The limit counts kept characters and the ellipsis comes on top: "abcd" with 3 gives "abc…",
  // four characters. Empty text never gains an ellipsis, even with a limit of 0.
  for (const Case& c : cases) EXPECT_EQ(ellipsize(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(TextFit, CharacterCountsAreUnicodeScalarValues) {
  EXPECT_EQ(utf8_length("Привет"), 6u);
  EXPECT_EQ(utf8_length("a😀б"), 3u);
  // Two characters here take 1 + 4 bytes. A count past the end, as in the next check, yields the
  // full byte length.
  EXPECT_EQ(utf8_prefix_bytes("a😀б", 2), 5u);
  EXPECT_EQ(utf8_prefix_bytes("ab", 9), 2u);
  EXPECT_EQ(utf8_drop_last("a😀"), "a");
  EXPECT_EQ(utf8_drop_last(""), "");
}

TEST(TextFit, ElidedLinesFitTheirWidthWithTheEllipsis) {
  struct Case {
    const char* text;
    float width;
    const char* expected;
  } cases[] = {
      {"abcdef", 60, "abcdef"}, {"abcdef", 59, "abcd…"}, {"abcdef", 20, "a…"},
      {"abcdef", 5, "…"},       {"abcdef", -10, "…"},    {"", 0, ""},
      {"Жёлтый", 30, "Жё…"},
  };
  // The ellipsis counts towards the width: at 59 px "abcde…" would need 60, so "abcd…" at 50 is
  // kept. When not even the ellipsis fits, or the width is negative, it is still returned alone.
  for (const Case& c : cases) EXPECT_EQ(elide_to_width(c.text, c.width, ten_per_char), c.expected) << c.width;
}

TEST(TextFit, LongNamesAreCutTo36CharactersThenToTheWidthWithOneEllipsis) {
  std::string name(50, 'x');
  // Wide enough for everything: the 36 characters and the cut mark.
  EXPECT_EQ(fit_text_with(name, 1000, 17, ten_per_char), std::string(36, 'x') + "…");
  // 200 px: characters come off until the text fits 200 - 17.
  std::string fitted = fit_text_with(name, 200, 17, ten_per_char);
  // 18 characters take 180 px, within 200 - 17 = 183; the ellipsis is then added for 190 px in
  // total. The mark from the 36-character cut must not survive beside it.
  EXPECT_EQ(fitted, std::string(18, 'x') + "…");
  EXPECT_EQ(count_of(fitted, "…"), 1u);
  // A short text that fits is left alone; one that does not loses characters.
  EXPECT_EQ(fit_text_with("Общий", 100, 17, ten_per_char), "Общий");
  // 40 - 17 leaves 23 px, room for two characters.
  EXPECT_EQ(fit_text_with("Общий", 40, 17, ten_per_char), "Об…");
  EXPECT_EQ(fit_text_with("Общий", 0, 17, ten_per_char), "…");
  EXPECT_EQ(fit_text_with("", 0, 17, ten_per_char), "");
}

TEST(TextFit, FittingMeasuresTheBoldFont) {
  HeadlessFrame ui;
  std::string title = "Очень длинное название комнаты для проверки";
  std::string fitted = fit_text_to_width(title, 150, 17);
  EXPECT_LE(measure_text(FontFamily::bold, 17, fitted).x, 150 + 17);
  EXPECT_EQ(count_of(fitted, "…"), 1u);
  // The title has 43 characters, so the character limit alone would leave 36 plus the mark. Fewer
  // than 36 shows that the width forced a further cut.
  EXPECT_LT(utf8_length(fitted), 36u);
}
