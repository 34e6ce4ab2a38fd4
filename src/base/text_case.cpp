#include "base/text_case.h"

#include <unicode/uchar.h>

#include "base/utf8.h"

namespace {
// ICU's simple case mapping covers all of Unicode, whatever the process's
// locale is, and is the same on every system.
char32_t to_upper(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z' ? c - 0x20 : c;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

char32_t to_lower(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

template <typename Map>
std::string map_chars(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_decode(text, i);
    if (c.valid) utf8_append(out, map(c.code));
    else out += text[i];  // an ill-formed byte is copied as it is
    i += c.length;
  }
  return out;
}
}  // namespace

std::string utf8_upper(std::string_view text) { return map_chars(text, to_upper); }
std::string utf8_lower(std::string_view text) { return map_chars(text, to_lower); }
