/*
 * Splits, trims and edits search queries at Unicode white space. space_length recognises one space
 * character in UTF-8; splitting and trimming scan with it, and looking up or toggling a token
 * works on the split words. Those words are views into the given text, which must outlive them,
 * while trimming and toggling return strings of their own.
 */
#include "chat/search/search_query.h"

namespace {
// Length of the white-space character at s[i], or 0.
std::size_t space_length(std::string_view s, std::size_t i) {
  // Bytes past the end read as 0, so a sequence cut off at the end of the text matches no space.
  auto byte = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  unsigned char c = byte(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
  if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && byte(1) == 0x80) {
    unsigned char d = byte(2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string join_words(const std::vector<std::string_view>& words) {
  std::string out;
  for (auto w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}
}  // namespace

std::vector<std::string_view> split_unicode_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0, start = 0;
  while (i < text.size()) {
    if (std::size_t n = space_length(text, i)) {
      // Runs of spaces produce no empty words.
      if (i > start) words.push_back(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      // Stepping by single bytes is enough: UTF-8 continuation bytes, 0x80 to 0xBF, never equal a
      // first byte that space_length tests.
      ++i;
    }
  }
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size())
    if (std::size_t n = space_length(text, begin)) begin += n;
    else break;
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    if (std::size_t n = space_length(text, i)) {
      i += n;
    } else {
      ++i;
      // Moves past every non-space byte, so trailing spaces stay outside the result and inner ones
      // are kept.
      end = i;
    }
  }
  return std::string(text.substr(begin, end - begin));
}

bool query_has_token(std::string_view query, std::string_view token) {
  for (auto w : split_unicode_words(query))
    if (w == token) return true;
  return false;
}

std::string toggle_query_token(std::string_view query, std::string_view token) {
  if (query_has_token(query, token)) {
    std::vector<std::string_view> rest;
    for (auto w : split_unicode_words(query))
      if (w != token) rest.push_back(w);
    // Toggling "from:me" in "from:me план from:me" leaves "план".
    return join_words(rest);
  }
  // With an empty query the joining space comes first, and the trim removes it. Spaces inside the
  // query stay as typed.
  return trim_unicode_space(std::string(query) + " " + std::string(token));
}
