/*
 * Checks the lookup from icon names to code points, both on the embedded map and on small JSON
 * documents given to parse_icon_map. A name without a usable code point gives a space, so nothing
 * is drawn for it.
 */
#include "ui/icon_map.h"

#include <gtest/gtest.h>

TEST(IconMap, NamesOfTheProgramsIconsMapToTheFontsCodePoints) {
  struct Case {
    const char* name;
    char32_t expected;
  } cases[] = {
      {"volcano", 0xE8D9}, {"activity", 0xE038}, {"no-such-icon", U' '},
      {"", U' '},          {"Volcano", U' '},    {"volcano ", U' '},
  };
  for (const Case& c : cases) EXPECT_EQ(icon_codepoint(c.name), c.expected) << c.name;
  for (const char* used :
       {"search", "chevron-down", "chevron-right", "user-round-plus", "users", "signal", "screen-share", "monitor-cog",
        "phone-off", "mic", "mic-off", "headphones", "headphone-off", "settings"}) {
    char32_t code = icon_codepoint(used);
    // The bounds are Unicode's private use area; the space returned for an unknown name lies below
    // it and fails.
    EXPECT_GE(code, 0xE000u) << used;
    EXPECT_LE(code, 0xF8FFu) << used;
  }
}

TEST(IconMap, SecondNamesShareTheirIconsCodePoint) {
  EXPECT_EQ(icon_codepoint("album"), icon_codepoint("square-bookmark"));
  // Two unknown names would also be equal, both being a space, so this rules that out.
  EXPECT_NE(icon_codepoint("album"), U' ');
}

TEST(IconMap, EmbeddedMapHoldsEveryNameOfTheFont) {
  const IconMap& map = icon_map();
  EXPECT_GT(map.size(), 2500u);
  std::uint32_t lo = UINT32_MAX, hi = 0;
  for (const auto& [name, code] : map) lo = std::min(lo, code), hi = std::max(hi, code);
  EXPECT_EQ(lo, 0xE038u);
  EXPECT_GE(hi, 0xE8D9u);
}

TEST(IconMap, InvalidCodePointsAndOddValuesDrawNothing) {
  // A bad value loses only its own entry. 55296 is 0xD800, the first surrogate, and 1114112 is one
  // past the last code point, 0x10FFFF. 57400.0 is refused for being a float, though it equals the
  // value of "ok".
  std::optional<IconMap> map = parse_icon_map(R"({
    "ok": 57400, "surrogate": 55296, "beyond": 1114112, "huge": 18446744073709551615,
    "negative": -5, "text": "57400", "float": 57400.0, "last": 1114111
  })");
  ASSERT_TRUE(map);
  struct Case {
    const char* name;
    char32_t expected;
  } cases[] = {
      {"ok", 0xE038},     {"surrogate", U' '}, {"beyond", U' '}, {"huge", U' '},
      {"negative", U' '}, {"text", U' '},      {"float", U' '},  {"last", 0x10FFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(icon_codepoint(*map, c.name), c.expected) << c.name;
}

TEST(IconMap, ADocumentThatIsNotAnObjectIsRejected) {
  EXPECT_FALSE(parse_icon_map("[1, 2]"));
  EXPECT_FALSE(parse_icon_map("{\"a\": "));
  EXPECT_FALSE(parse_icon_map(""));
  EXPECT_TRUE(parse_icon_map("{}"));
}
