#include "base/text_case.h"

#include <cwctype>
#include <locale.h>

#include "base/utf8.h"

namespace {
// The C.UTF-8 locale knows the case mapping of all of Unicode, whatever the
// process's own locale is.
locale_t utf8_locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

char32_t to_upper(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z' ? c - 0x20 : c;
  locale_t loc = utf8_locale();
  return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

char32_t to_lower(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
  locale_t loc = utf8_locale();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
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
