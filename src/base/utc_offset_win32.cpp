// The Windows C runtime has no tm_gmtoff: the offset is the difference
// between the local and the UTC calendar readings of the same moment.
#include "base/utc_offset.h"

#include <ctime>

#include "base/civil_time.h"

namespace {
std::int64_t seconds_of(const std::tm& t) {
  return days_from_civil(t.tm_year + 1900LL, t.tm_mon + 1, t.tm_mday) * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL +
         t.tm_sec;
}
}  // namespace

std::int64_t utc_offset_at(std::int64_t unix_seconds) {
  const __time64_t t = unix_seconds;
  std::tm local{}, utc{};
  if (_localtime64_s(&local, &t) != 0 || _gmtime64_s(&utc, &t) != 0) return 0;
  return seconds_of(local) - seconds_of(utc);
}
