// Typed local dates read strictly, under Berlin's rules with their two clock
// changes of 2026 (29 March 02:00 -> 03:00, 25 October 03:00 -> 02:00).
#include "base/local_date_parse.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "base/scoped_time_zone.h"

namespace {

class BerlinTime : public ::testing::Test {
 protected:
  ScopedTimeZone berlin_{"Europe/Berlin"};
};

}  // namespace

TEST_F(BerlinTime, TypedDatesGiveTheirInstantOrNothing) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> unix;
  } cases[] = {
      {"15.06.2026 18:30", 1781541000},  // summer time, UTC+2
      {"5.1.2026 9:05", 1767600300},     // winter time, one-digit fields
      {"29.02.2024 00:00", 1709161200},  // a leap day
      {"31.12.2026 23:59", 1798757940},
      {"01.01.2027 00:00", 1798758000},
      {"31.02.2026 12:00", std::nullopt},  // no such day
      {"29.02.2026 12:00", std::nullopt},
      {"31.04.2026 12:00", std::nullopt},
      {"00.05.2026 12:00", std::nullopt},
      {"10.13.2026 12:00", std::nullopt},  // month 13
      {"10.00.2026 12:00", std::nullopt},
      {"10.05.2026 24:00", std::nullopt},
      {"10.05.2026 12:60", std::nullopt},
      {"10.05.2026", std::nullopt},  // no time
      {"", std::nullopt},
      {"10.05.2026 12:00 ", std::nullopt},  // something after it
      {" 10.05.2026 12:00", std::nullopt},
      {"10.05.2026 12:00x", std::nullopt},
      {"10.05.26 12:00", std::nullopt},
      {"10.05.2026 12:5", std::nullopt},
      {"10.05.2026  12:00", std::nullopt},
      {"10-05-2026 12:00", std::nullopt},
      {"+1.05.2026 12:00", std::nullopt},
      {"29.03.2026 02:30", std::nullopt},  // skipped by the spring change
      {"29.03.2026 01:59", 1774745940},
      {"29.03.2026 03:00", 1774746000},
      {"25.10.2026 02:30", 1792888200},  // twice in October: the first, still UTC+2
      {"25.10.2026 01:30", 1792884600},
      {"25.10.2026 03:00", 1792893600},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_local_date_time(c.text), c.unix) << '"' << c.text << '"';
}

TEST_F(BerlinTime, EveryMinuteOfAYearRoundTripsThroughLocalTime) {
  // 2026-01-01 00:00 local; each local minute that exists maps back to itself.
  const std::int64_t start = 1767222000;
  int skipped = 0;
  for (std::int64_t t = start; t < start + 366LL * 86400; t += 60) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm local{};
    localtime_r(&tt, &local);
    const auto back =
        unix_from_local(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    ASSERT_TRUE(back.has_value()) << t;
    // The repeated October hour names its first instant.
    if (*back != t) {
      ASSERT_EQ(*back, t - 3600) << t;
      ++skipped;
    }
  }
  EXPECT_EQ(skipped, 60);
}
