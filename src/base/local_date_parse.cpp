/*
 * Reads the typed fields from left to right with one shared cursor, checks their ranges and then
 * looks for the instant whose local reading is exactly that date and time. The search tries each
 * UTC offset found around the date and converts every candidate back, so a result is returned only
 * when the round trip agrees.
 */
#include "base/local_date_parse.h"

#include <algorithm>
#include <vector>

#include "base/civil_time.h"

namespace {
constexpr std::int64_t SECONDS_PER_DAY = 86400;
// A zone's offset changes at most a few times a year; sampling half a day
// apart around the naive instant finds every offset that could apply.
constexpr std::int64_t OFFSET_PROBE_STEP = 43200;

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int days_in_month(std::int64_t year, int month) {
  static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1..12, as it indexes the table; the parser checks it first.
  return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// Reads `min_digits`..`max_digits` ASCII digits at `at`.
std::optional<int> read_number(std::string_view text, std::size_t& at, std::size_t min_digits, std::size_t max_digits) {
  std::size_t n = 0;
  int value = 0;
  while (at + n < text.size() && n < max_digits && text[at + n] >= '0' && text[at + n] <= '9')
    value = value * 10 + (text[at + n++] - '0');
  if (n < min_digits) return std::nullopt;
  at += n;
  return value;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}
}  // namespace

std::optional<std::int64_t> unix_from_local(std::int64_t year, int month, int day, int hour, int minute) {
  // The local reading taken as if it were UTC, so it is off by the zone's offset.
  const std::int64_t naive = days_from_civil(year, month, day) * SECONDS_PER_DAY + hour * 3600 + minute * 60;
  std::vector<std::int64_t> offsets;
  for (std::int64_t probe = -2; probe <= 2; ++probe) {
    const std::int64_t offset = local_date_time(naive + probe * OFFSET_PROBE_STEP).utc_offset_seconds;
    if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) offsets.push_back(offset);
  }
  std::optional<std::int64_t> earliest;
  // Where clocks jump from 02:00 to 03:00 (+1 h to +2 h), 02:30 gives the candidates 01:30 and
  // 00:30 UTC; they read back as 03:30 and 01:30, so neither is kept.
  for (std::int64_t offset : offsets) {
    const std::int64_t candidate = naive - offset;
    const LocalDateTime local = local_date_time(candidate);
    if (local.year == year && local.month == month && local.day == day && local.hour == hour &&
        local.minute == minute && local.second == 0)
      earliest = earliest ? std::min(*earliest, candidate) : candidate;
  }
  return earliest;
}

std::optional<std::int64_t> parse_local_date_time(std::string_view text) {
  std::size_t at = 0;
  const auto day = read_number(text, at, 1, 2);
  if (!day || !expect(text, at, '.')) return std::nullopt;
  const auto month = read_number(text, at, 1, 2);
  if (!month || !expect(text, at, '.')) return std::nullopt;
  const auto year = read_number(text, at, 4, 4);
  if (!year || !expect(text, at, ' ')) return std::nullopt;
  const auto hour = read_number(text, at, 1, 2);
  if (!hour || !expect(text, at, ':')) return std::nullopt;
  const auto minute = read_number(text, at, 2, 2);
  if (!minute || at != text.size()) return std::nullopt;
  // The order matters: the month is checked before days_in_month uses it.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  if (*hour > 23 || *minute > 59) return std::nullopt;
  return unix_from_local(*year, *month, *day, *hour, *minute);
}
