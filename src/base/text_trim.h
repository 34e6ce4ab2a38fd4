// Trimming typed text: white space is every character with the Unicode
// White_Space property (tabs, line ends, the no-break and wide spaces).
#pragma once

#include <string>
#include <string_view>
#include <vector>

bool is_white_space(char32_t c);
// `text` without the white space at both ends; invalid UTF-8 is kept as it is.
std::string trim_white_space(std::string_view text);
// The lines of `text` (split at line feeds), each trimmed, empty ones left out.
std::vector<std::string> trimmed_lines(std::string_view text);
