// Reading a typed local date and time ("ДД.ММ.ГГГГ ЧЧ:ММ") into the instant
// it names under the process's time-zone rules (TZ).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The pattern as the user types it.
inline constexpr const char* LOCAL_DATE_PATTERN = "%d.%m.%Y %H:%M";

// "d.m.yyyy h:mm" (day, month, hour and minute of one or two digits, a
// four-digit year, one space) and nothing else around it. The day must exist
// in its month, hours run 0..23 and minutes 0..59. Returns the Unix seconds of
// that local time; none for text that does not read whole, for an impossible
// date and for a local time that a clock change skips. A time that occurs
// twice (the clock set back) names the earlier instant.
std::optional<std::int64_t> parse_local_date_time(std::string_view text);

// The Unix seconds of a local date and time; none when that time does not
// exist locally, the earlier instant when it exists twice.
std::optional<std::int64_t> unix_from_local(std::int64_t year, int month, int day, int hour, int minute);
