#include "base/utf8.h"

#include <algorithm>

namespace {
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

std::size_t utf8_prefix_bytes(std::string_view text, std::size_t chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    if (seen == chars) return i;
    ++seen;
  }
  return text.size();
}

std::string_view utf8_drop_last(std::string_view text) {
  if (text.empty()) return text;
  std::size_t end = text.size() - 1;
  while (end > 0 && is_continuation(text[end])) --end;
  return text.substr(0, end);
}
