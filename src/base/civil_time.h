// Wall-clock time: the current Unix time and Unix seconds as local dates and
// times of the proleptic Gregorian calendar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Seconds since 1970-01-01 00:00 UTC by the system clock.
std::int64_t unix_now_seconds();

// A local date and time of day, to the second, with its offset from UTC.
struct LocalDateTime {
  std::int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::int64_t utc_offset_seconds = 0;
  bool operator==(const LocalDateTime&) const = default;
};

// Unix seconds as local time under the process's time-zone rules (TZ). Years
// outside 1601..30827 use the rules of the nearest of those years; a day beyond
// about ±262,000 years gives the current local time instead.
LocalDateTime local_date_time(std::int64_t unix_seconds);

// Formats with %d %m %Y %y %H %M %S and %% (zero-padded like strftime), e.g.
// "%d.%m %H:%M" for message headers. Other characters are copied.
std::string format_local_time(const LocalDateTime& time, std::string_view pattern);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t year, int month, int day);
void civil_from_days(std::int64_t days, std::int64_t& year, int& month, int& day);
