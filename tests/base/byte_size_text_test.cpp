/*
 * Pins the unit and rounding at each edge; the unit is chosen before rounding, so 1,048,575 bytes
 * show as 1024.0 КиБ and not 1.0 МиБ.
 */
#include "base/byte_size_text.h"

#include <gtest/gtest.h>

TEST(ByteSizeText, BytesKibibytesAndMebibytesAtTheirEdges) {
  struct Case {
    std::uint64_t bytes;
    const char* shown;
  } cases[] = {
      {0, "0 Б"},
      {1023, "1023 Б"},
      {1024, "1.0 КиБ"},
      {1536, "1.5 КиБ"},
      {65'946, "64.4 КиБ"},
      {1'048'575, "1024.0 КиБ"},
      {1'048'576, "1.0 МиБ"},
      {1'536'000, "1.5 МиБ"},
      {524'288'000, "500.0 МиБ"},
  };
  for (const Case& c : cases) EXPECT_EQ(byte_size_text(c.bytes), c.shown) << c.bytes;
}
