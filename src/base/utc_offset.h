// The local time zone's offset from UTC, from the C library's rules.
#pragma once

#include <cstdint>

// Seconds east of UTC at the moment `unix_seconds`; 0 when the rules cannot tell.
std::int64_t utc_offset_at(std::int64_t unix_seconds);
