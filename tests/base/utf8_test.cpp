/*
 * Fixes how the UTF-8 helpers decode, encode, count, cut and repair text, and how case mapping
 * treats it. One rule ties them together: an ill-formed byte is one character of length 1, so
 * decoding, counting, cutting and repairing must agree on where characters begin. The edge cases
 * are tabled first, then short byte strings are scanned exhaustively to show that a decoding loop
 * always advances and ends exactly at the end.
 */
#include "base/utf8.h"
#include "base/text_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes may run on past the first character; length says how many of them that character uses,
// which is 1 when it is ill-formed.
struct DecodeCase {
  const char* what;
  std::string bytes;
  bool valid;     // the first character is well-formed
  char32_t code;  // when valid
  std::size_t length;
};

// Cases come in pairs around a boundary. E0 9F BF would spell 0x7FF, which already fits in two
// bytes, so it is refused; E0 A0 80 spells 0x800, the first value that needs three.
TEST(Utf8, DecodesTheEdgesOfEachSequenceLengthAndRejectsWhatLiesJustOutside) {
  const DecodeCase cases[] = {
      {"NUL", std::string("\0", 1), true, 0x0, 1},
      {"last one-byte", "\x7F", true, 0x7F, 1},
      {"first continuation alone", "\x80", false, 0, 1},
      {"last continuation alone", "\xBF", false, 0, 1},
      {"overlong NUL", "\xC0\x80", false, 0, 1},
      {"overlong 7F", "\xC1\xBF", false, 0, 1},
      {"first two-byte", "\xC2\x80", true, 0x80, 2},
      {"last two-byte", "\xDF\xBF", true, 0x7FF, 2},
      {"overlong three-byte", "\xE0\x9F\xBF", false, 0, 1},
      {"first three-byte", "\xE0\xA0\x80", true, 0x800, 3},
      {"last before surrogates", "\xED\x9F\xBF", true, 0xD7FF, 3},
      {"first surrogate", "\xED\xA0\x80", false, 0, 1},
      {"last surrogate", "\xED\xBF\xBF", false, 0, 1},
      {"first after surrogates", "\xEE\x80\x80", true, 0xE000, 3},
      {"last three-byte", "\xEF\xBF\xBF", true, 0xFFFF, 3},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", false, 0, 1},
      {"first four-byte", "\xF0\x90\x80\x80", true, 0x10000, 4},
      {"last scalar value", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0, 1},
      {"lead F5", "\xF5\x80\x80\x80", false, 0, 1},
      {"lead F8", "\xF8\x88\x80\x80\x80", false, 0, 1},
      {"lead FF", "\xFF", false, 0, 1},
      {"two-byte cut short", "\xD0", false, 0, 1},
      {"three-byte cut short", "\xE2\x82", false, 0, 1},
      {"four-byte cut short", "\xF0\x9F\x98", false, 0, 1},
      {"continuation replaced by ASCII",
       "\xD0"
       "A",
       false, 0, 1},
      {"good character before a bad one", "\xD0\x96\xFF", true, 0x416, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Utf8Char got = utf8_decode(c.bytes, 0);
    EXPECT_EQ(got.valid, c.valid);
    EXPECT_EQ(got.length, c.length);
    // The table's code is ignored for ill-formed input, which decodes to the replacement
    // character.
    EXPECT_EQ(got.code, c.valid ? c.code : REPLACEMENT_CHARACTER);
    // A text of just this character is valid exactly when the character is.
    if (got.length == c.bytes.size()) {
      // Skipped when bytes are left over: D0 96 FF starts with a valid character of length 2, yet
      // the text of 3 bytes is not valid.
      EXPECT_EQ(utf8_is_valid(c.bytes), c.valid);
    }
    if (!c.valid) {
      EXPECT_FALSE(utf8_is_valid(c.bytes));
    }
    // A well-formed character encodes back to the same bytes.
    if (c.valid) {
      std::string again;
      utf8_append(again, got.code);
      EXPECT_EQ(again, c.bytes.substr(0, c.length));
    }
  }
}

TEST(Utf8, CountsEachIllFormedByteAsOneCharacterEverywhere) {
  // Nine bytes but eight characters: Ж is the only one of two bytes, and the five bad bytes count
  // singly, even where they look like one sequence.
  const std::string text = "a\xC0\x80\xD0\x96\xED\xA0\x80z";  // a, C0, 80, Ж, ED, A0, 80, z
  EXPECT_EQ(utf8_length(text), 8u);
  EXPECT_EQ(utf8_prefix_bytes(text, 3), 3u);
  EXPECT_EQ(utf8_prefix_bytes(text, 4), 5u);  // never splits Ж
  EXPECT_EQ(utf8_first_chars(text, 4), "a\xC0\x80\xD0\x96");
  // Five bad bytes give five replacement characters, so the text keeps its eight characters;
  // dropping them leaves three.
  EXPECT_EQ(utf8_sanitize(text, Utf8Repair::replace),
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xD0\x96\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
  EXPECT_EQ(utf8_sanitize(text, Utf8Repair::drop), "a\xD0\x96z");
  EXPECT_EQ(utf8_sanitize("ёжик 😀", Utf8Repair::drop), "ёжик 😀");
  // A limit of 4 bytes falls between D0 and 96, so the cut moves back to 3.
  EXPECT_EQ(utf8_truncate_bytes(text, 4), "a\xC0\x80");  // never splits Ж
  EXPECT_EQ(utf8_truncate_bytes(text, 5), "a\xC0\x80\xD0\x96");
  // The literal is split because a hex escape takes every hex digit after it, and 'b' is one.
  EXPECT_EQ(utf8_without_format_characters("a\xE2\x80\xAE"
                                           "b\xFF"),
            "ab");  // U+202E and a stray byte
}

// Stepping back must undo what a forward scan would count: a whole well-formed character, or a
// single byte if the bytes before the position do not form one.
TEST(Utf8, StepsBackOverTheLastCharacterOrOneBadByte) {
  const struct {
    std::string text;
    std::string without_last;
    char32_t last;
  } cases[] = {
      {"a😀", "a", 0x1F600},
      {"ab", "a", U'b'},
      {"a\xF0\x9F\x98", "a\xF0\x9F", REPLACEMENT_CHARACTER},  // cut short: only the last byte goes
      {"\x80\x80\x80\x80\x80", "\x80\x80\x80\x80", REPLACEMENT_CHARACTER},
      {"\xED\xA0\x80", "\xED\xA0", REPLACEMENT_CHARACTER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(utf8_drop_last(c.text), c.without_last);
    EXPECT_EQ(utf8_decode_before(c.text, c.text.size()).code, c.last);
  }
}

TEST(Utf8, AppendsNonScalarValuesAsTheReplacementCharacter) {
  std::string out;
  // The first surrogate and the first value above U+10FFFF have no UTF-8 form, so three bytes of
  // U+FFFD are written for each.
  utf8_append(out, 0xD800);
  utf8_append(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// 19 byte values in three places give 6859 texts, with NUL, bad leads and cut sequences in every
// position.
TEST(Utf8, NoByteSequenceStallsOrOverrunsAScan) {
  // Every text of up to three bytes drawn from the bytes that matter.
  const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED,
                                       0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x90, 0x8F};
  for (unsigned char a : interesting)
    for (unsigned char b : interesting)
      for (unsigned char c : interesting) {
        const std::string text{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        std::size_t bytes = 0, chars = 0;
        while (bytes < text.size()) {
          const Utf8Char ch = utf8_decode(text, bytes);
          // A length of 0 would keep this loop running forever, so the test ends here instead.
          ASSERT_GE(ch.length, 1u);
          bytes += ch.length;
          ++chars;
        }
        // A length reaching past the end would leave bytes greater than the size.
        ASSERT_EQ(bytes, text.size());
        EXPECT_EQ(utf8_length(text), chars);
        const std::string clean = utf8_sanitize(text, Utf8Repair::replace);
        EXPECT_TRUE(utf8_is_valid(clean));
        // Replacement turns one bad byte into one character, so repair leaves the count as it was.
        EXPECT_EQ(utf8_length(clean), chars);
      }
}

}  // namespace

TEST(TextCase, UpperAndLowerCoverLatinCyrillicAndGreek) {
  // ß has no capital in this mapping and stays as it is.
  EXPECT_EQ(utf8_upper("abc éß ёжик ω"), "ABC Éß ЁЖИК Ω");
  EXPECT_EQ(utf8_lower("ÀБВ Ё ΣX"), "àбв ё σx");
  EXPECT_EQ(utf8_upper("😀x"), "😀X");
  EXPECT_EQ(utf8_upper(std::string("\xFF"
                                   "a",
                                   2)),
            std::string("\xFF"
                        "A",
                        2));  // stray bytes survive
  EXPECT_EQ(utf8_first_chars("ёжик", 2), "ёж");
}
