#include "base/utf8.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

std::string utf8_without_format_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || u_charType(c) == U_FORMAT_CHAR) continue;
    out.append(text.data() + start, static_cast<std::size_t>(i - start));
  }
  return out;
}

std::string_view utf8_truncate_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && is_continuation(text[end])) --end;
  return text.substr(0, end);
}
