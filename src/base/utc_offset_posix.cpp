/*
 * Takes the offset from the C library's local calendar reading of the moment.
 */
#include "base/utc_offset.h"

#include <ctime>

std::int64_t utc_offset_at(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}
