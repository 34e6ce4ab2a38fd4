/*
 * Turns Unix seconds into local calendar fields and formats them by a pattern. local_date_time
 * splits the seconds into a day number and a second of the day, gets the zone's offset from
 * utc_offset_at, adds it and converts the shifted day back to a date. days_from_civil and
 * civil_from_days are inverses that count in 400-year eras of equal length.
 */
#include "base/civil_time.h"
#include "base/utc_offset.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {
// The calendar that local times are expressed in stops here; beyond it the
// current time stands in.
constexpr std::int64_t FIRST_YEAR = -262144;
constexpr std::int64_t LAST_YEAR = 262143;
// Time-zone rules are asked for a year inside this range only.
constexpr std::int64_t FIRST_RULE_YEAR = 1601;
constexpr std::int64_t LAST_RULE_YEAR = 30827;
constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Rounds toward minus infinity where plain division truncates toward zero: -1 over 86400 gives -1,
// so the second before 1970 falls on day -1 at second 86399.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The sign does not count toward the width: -5 at width 4 becomes "-0005".
void append_padded(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
  out += digits;
}
}  // namespace

std::int64_t unix_now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // Howard Hinnant's algorithm over 400-year eras.
  year -= month <= 2;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t yoe = year - era * 400;
  // The year starts in March here, which puts the leap day last and spares it a special case: 1
  // March is day 0, 1 January day 306.
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t days, std::int64_t& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t doe = days - era * 146097;
  // Takes the leap days out before dividing by 365. The last term keeps the era's final day,
  // 146096, in year 399 instead of 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the year that began the March before, so their civil year is one
  // higher.
  year = yoe + era * 400 + (month <= 2);
}

LocalDateTime local_date_time(std::int64_t unix_seconds) {
  static const std::int64_t first_day = days_from_civil(FIRST_YEAR, 1, 1);
  static const std::int64_t last_day = days_from_civil(LAST_YEAR, 12, 31);
  std::int64_t days = floor_div(unix_seconds, SECONDS_PER_DAY);
  std::int64_t second_of_day = unix_seconds - days * SECONDS_PER_DAY;
  if (days < first_day || days > last_day) {
    std::int64_t now = unix_now_seconds();
    days = floor_div(now, SECONDS_PER_DAY);
    second_of_day = now - days * SECONDS_PER_DAY;
  }

  std::int64_t year = 0;
  int month = 0, day = 0;
  civil_from_days(days, year, month, day);
  // Ask the zone rules about the same moment of a year they cover.
  std::int64_t rule_year = std::clamp(year, FIRST_RULE_YEAR, LAST_RULE_YEAR);
  // A 29 February moved to 1601 or 30827, which are not leap years, counts on to 1 March.
  std::int64_t probe = days_from_civil(rule_year, month, day) * SECONDS_PER_DAY + second_of_day;
  std::int64_t offset = utc_offset_at(probe);

  std::int64_t local = days * SECONDS_PER_DAY + second_of_day + offset;
  // The offset can change the date, so the sum is split again: 23:30 UTC at +3600 is 00:30 on the
  // next day.
  std::int64_t local_days = floor_div(local, SECONDS_PER_DAY);
  std::int64_t local_second = local - local_days * SECONDS_PER_DAY;
  LocalDateTime result;
  civil_from_days(local_days, result.year, result.month, result.day);
  result.hour = static_cast<int>(local_second / 3600);
  result.minute = static_cast<int>(local_second / 60 % 60);
  result.second = static_cast<int>(local_second % 60);
  result.utc_offset_seconds = offset;
  return result;
}

std::string format_local_time(const LocalDateTime& time, std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 8);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // A "%" at the very end has no specifier after it and is copied as it stands.
    if (c != '%' || i + 1 == pattern.size()) {
      out += c;
      continue;
    }
    char spec = pattern[++i];
    switch (spec) {
      case 'd':
        append_padded(out, time.day, 2);
        break;
      case 'm':
        append_padded(out, time.month, 2);
        break;
      case 'Y':
        append_padded(out, time.year, 4);
        break;
      case 'y':
        // The remainder of a negative year is negative, so year -5 is brought to 95.
        append_padded(out, ((time.year % 100) + 100) % 100, 2);
        break;
      case 'H':
        append_padded(out, time.hour, 2);
        break;
      case 'M':
        append_padded(out, time.minute, 2);
        break;
      case 'S':
        append_padded(out, time.second, 2);
        break;
      case '%':
        out += '%';
        break;
      // An unknown specifier keeps its percent sign: "%q" stays "%q".
      default:
        out += '%';
        out += spec;
    }
  }
  return out;
}
