// UTF-8 text as the client counts it: characters are Unicode scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Characters of the text (bytes that do not continue a sequence).
std::size_t utf8_length(std::string_view text);
// Bytes taken by the first `chars` characters (all of the text when shorter).
std::size_t utf8_prefix_bytes(std::string_view text, std::size_t chars);
// The text without its last character.
std::string_view utf8_drop_last(std::string_view text);

// The text with Unicode format characters (bidirectional controls such as
// U+202E, zero-width marks, the byte order mark) and malformed bytes removed:
// what is left shows as what it is.
std::string utf8_without_format_characters(std::string_view text);
// The longest prefix of at most `max_bytes` bytes that ends on a character
// boundary.
std::string_view utf8_truncate_bytes(std::string_view text, std::size_t max_bytes);
