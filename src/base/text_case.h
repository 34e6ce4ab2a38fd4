// Case mapping of UTF-8 text for headings, initials and name search, over all
// of Unicode (simple one-to-one mappings); malformed bytes pass unchanged.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

std::string utf8_upper(std::string_view text);
std::string utf8_lower(std::string_view text);
