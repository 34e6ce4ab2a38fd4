/*
 * Checks that saturating_add and saturating_sub stop at the ends of the type, for signed and
 * unsigned integers, instead of wrapping.
 */
#include "base/saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(Saturating, ArithmeticStopsAtTheEnds) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max(), min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(saturating_add(max, 1), max);
  EXPECT_EQ(saturating_add(min, -1), min);
  EXPECT_EQ(saturating_add(5, -7), -2);
  EXPECT_EQ(saturating_sub(min, 300), min);
  EXPECT_EQ(saturating_sub(max, -1), max);
  // The true result is 2^63, one more than the largest int64, so it stops at max.
  EXPECT_EQ(saturating_sub(0, min), max);

  // Counters without sign stop at their top, and taking more than there is gives 0.
  constexpr auto top = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(saturating_add(top, 1), top);
  EXPECT_EQ(saturating_add(std::uint32_t{3}, std::uint32_t{4}), 7u);
  EXPECT_EQ(saturating_sub(std::uint32_t{3}, 4), 0u);
}
