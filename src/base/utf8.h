// UTF-8 text as the client reads it: characters are Unicode scalar values.
// One strict rule for every reader: overlong forms, surrogates, values above
// U+10FFFF, the bytes F5..FF, cut-short sequences and stray continuation bytes
// are ill-formed, and each ill-formed byte counts as one character of its own,
// so a scan always moves on and never swallows a good character after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct Utf8Char {
  char32_t code = REPLACEMENT_CHARACTER;  // REPLACEMENT_CHARACTER when not `valid`
  std::size_t length = 1;                 // bytes taken: 1 for an ill-formed byte
  bool valid = false;
};

// The character that starts at byte `at` (`at` < text.size()).
Utf8Char utf8_decode(std::string_view text, std::size_t at);
// The character that ends just before byte `end` (0 < `end` <= text.size()).
Utf8Char utf8_decode_before(std::string_view text, std::size_t end);

// True when every byte belongs to a well-formed character.
bool utf8_is_valid(std::string_view text);

// Appends the encoding of `c`; a value that is not a scalar value is appended
// as U+FFFD.
void utf8_append(std::string& out, char32_t c);

// What becomes of ill-formed bytes when a text is made well-formed.
enum class Utf8Repair { replace, drop };
// The text with each ill-formed byte replaced by U+FFFD or dropped.
std::string utf8_sanitize(std::string_view text, Utf8Repair repair);

// Characters of the text.
std::size_t utf8_length(std::string_view text);
// Bytes taken by the first `chars` characters (all of the text when shorter).
std::size_t utf8_prefix_bytes(std::string_view text, std::size_t chars);
// The first `chars` characters of `text` (all of it when shorter).
std::string_view utf8_first_chars(std::string_view text, std::size_t chars);
// The text without its last character.
std::string_view utf8_drop_last(std::string_view text);

// The text with Unicode format characters (bidirectional controls such as
// U+202E, zero-width marks, the byte order mark) and malformed bytes removed:
// what is left shows as what it is.
std::string utf8_without_format_characters(std::string_view text);
// The longest prefix of at most `max_bytes` bytes that ends on a character
// boundary.
std::string_view utf8_truncate_bytes(std::string_view text, std::size_t max_bytes);
