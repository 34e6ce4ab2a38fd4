/*
 * Pins base64 in both directions: encoding pads its output, while decoding accepts text with or
 * without padding but refuses anything else that is malformed.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(Base64, EncodingIsStandardAndPadded) {
  auto enc = [](std::string s) { return base64_encode(std::vector<std::uint8_t>(s.begin(), s.end())); };
  EXPECT_EQ(enc(""), "");
  EXPECT_EQ(enc("f"), "Zg==");
  EXPECT_EQ(enc("fo"), "Zm8=");
  EXPECT_EQ(enc("foo"), "Zm9v");
  // These bytes produce both "+" and "/", which tells the standard alphabet from the URL one.
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{0xFB, 0xFF}), "+/8=");
}

// Padding may be missing but not wrong. A lone "a" carries 6 bits, less than a byte; spaces, text
// after padding and the URL alphabet are refused too.
TEST(Base64, DecodingIsStrict) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {{"", std::string()},
               {"aGk=", std::string("hi")},
               {"aGk", std::string("hi")},
               {"aGVsbG8=", std::string("hello")},
               {"aGVsbG8", std::string("hello")},
               {"a", std::nullopt},
               {"aGk==", std::nullopt},
               {"aG k", std::nullopt},
               {"aGk=aGk=", std::nullopt},
               {"-_8=", std::nullopt},
               {"+/8=", std::string("\xfb\xff")}};
  for (const auto& c : cases) {
    auto out = decode_base64(c.text);
    ASSERT_EQ(out.has_value(), c.bytes.has_value()) << c.text;
    if (out) {
      EXPECT_EQ(std::string(out->begin(), out->end()), *c.bytes) << c.text;
    }
  }
}
