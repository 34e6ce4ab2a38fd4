/*
 * Measures texts in code points and words the refusal for those too long.
 */
#include "service_limits.h"

std::size_t utf8_length(const std::string& text) {
  std::size_t n = 0;
  // Skips continuation bytes (10xxxxxx): "é" is C3 A9 and counts 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string length_refusal(const std::string& text, std::size_t max, const std::string& what) {
  if (utf8_length(text) <= max) return {};
  return what + " — не длиннее " + std::to_string(max) + " символов";
}
