/*
 * All scanning rests on utf8_decode, which looks at one character and reports an ill-formed byte
 * as length 1. Loops that add that length therefore move on at every step and end exactly at the
 * end of the text. The functions that return a view point into the caller's text and copy nothing.
 */
#include "base/utf8.h"

#include <algorithm>
#include <iterator>

#include <unicode/uchar.h>
#include <utf8/core.h>
#include <utf8/unchecked.h>

namespace {
// The longest well-formed sequence.
constexpr std::size_t MAX_SEQUENCE_BYTES = 4;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }
}  // namespace

Utf8Char utf8_decode(std::string_view text, std::size_t at) {
  const char* start = text.data() + at;
  // Four bytes are enough to judge one character, so the check never runs through the rest of a
  // long text.
  const char* end = start + std::min(MAX_SEQUENCE_BYTES, text.size() - at);
  // find_invalid stops at the first byte that does not begin a well-formed
  // character: past `start` means the first character is whole.
  if (utf8::find_invalid(start, end) == start) return {};
  // The unchecked reader will do here, as the sequence has just been found whole.
  const char* next = start;
  const auto code = static_cast<char32_t>(utf8::unchecked::next(next));
  return {code, static_cast<std::size_t>(next - start), true};
}

Utf8Char utf8_decode_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < MAX_SEQUENCE_BYTES && is_continuation(text[start])) --start;
  // The character found must end exactly at `end`. For the bytes C3 A9 A9 the search goes back to
  // C3, which decodes to two bytes and ends at 2, not 3, so the last byte is reported alone as
  // ill-formed.
  const Utf8Char c = utf8_decode(text, start);
  if (c.valid && start + c.length == end) return c;
  return {};
}

bool utf8_is_valid(std::string_view text) { return utf8::is_valid(text.begin(), text.end()); }

void utf8_append(std::string& out, char32_t c) {
  utf8::unchecked::append(is_scalar_value(c) ? c : REPLACEMENT_CHARACTER, std::back_inserter(out));
}

std::string utf8_sanitize(std::string_view text, Utf8Repair repair) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_decode(text, i);
    if (c.valid) out.append(text.substr(i, c.length));
    else if (repair == Utf8Repair::replace) utf8_append(out, REPLACEMENT_CHARACTER);
    i += c.length;
  }
  return out;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); i += utf8_decode(text, i).length) ++chars;
  return chars;
}

std::size_t utf8_prefix_bytes(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < text.size() && seen < chars; ++seen) i += utf8_decode(text, i).length;
  return i;
}

std::string_view utf8_first_chars(std::string_view text, std::size_t chars) {
  return text.substr(0, utf8_prefix_bytes(text, chars));
}

std::string_view utf8_drop_last(std::string_view text) {
  // utf8_decode_before needs at least one byte before `end`.
  if (text.empty()) return text;
  return text.substr(0, text.size() - utf8_decode_before(text, text.size()).length);
}

std::string utf8_without_format_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_decode(text, i);
    // U+200D is a format character too, so an emoji joined with it comes out as separate emoji.
    if (c.valid && u_charType(static_cast<UChar32>(c.code)) != U_FORMAT_CHAR) out.append(text.substr(i, c.length));
    i += c.length;
  }
  return out;
}

std::string_view utf8_truncate_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // `end` stays within max_bytes, so below the text's size.
  std::size_t end = 0;
  // `next` is where the following character would end. Two 2-byte characters cut to 3 bytes give
  // `end` 2, since the second would end at 4; a limit below the first character gives an empty
  // view.
  for (std::size_t next = utf8_decode(text, 0).length; next <= max_bytes; next += utf8_decode(text, next).length)
    end = next;
  return text.substr(0, end);
}
