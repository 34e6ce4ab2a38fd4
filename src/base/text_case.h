// Case mapping of UTF-8 text for headings, initials and name search, over all
// of Unicode (simple one-to-one mappings); malformed bytes pass unchanged.
#pragma once

#include <string>
#include <string_view>

std::string utf8_upper(std::string_view text);
std::string utf8_lower(std::string_view text);

// The first `chars` characters of `text` (all of it when shorter).
std::string_view utf8_first_chars(std::string_view text, std::size_t chars);
