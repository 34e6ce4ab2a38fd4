// The message search's query editing and paging rules, apart from drawing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/protocol.h"

struct SearchFilterChip {
  const char* label;
  const char* token;
};
inline constexpr SearchFilterChip SEARCH_FILTER_CHIPS[] = {
    {"Мои", "from:me"},     {"Упоминания", "mentions:me"}, {"Файлы", "has:file"},    {"Фото", "has:image"},
    {"Ссылки", "has:link"}, {"Опросы", "has:poll"},        {"Закрепы", "is:pinned"}, {"Боты", "is:bot"},
};

// Splits at Unicode white space (ASCII, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
std::vector<std::string_view> split_unicode_words(std::string_view text);
std::string trim_unicode_space(std::string_view text);

// The chip is selected when the query holds its token as a whole word.
bool query_has_token(std::string_view query, std::string_view token);
// A click on a chip: removes every occurrence of a present token (the rest
// joined by single spaces) or appends a missing one.
std::string toggle_query_token(std::string_view query, std::string_view token);
