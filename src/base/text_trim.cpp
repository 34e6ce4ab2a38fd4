/*
 * Decodes one UTF-8 character at a time to find the white space at both ends of a text, and trims
 * each line the same way.
 */
#include "base/text_trim.h"

#include <utf8.h>

namespace {
// Bytes of the white-space character at text[at], or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  auto it = text.begin() + static_cast<std::ptrdiff_t>(at);
  const auto start = it;
  char32_t c = 0;
  try {
    c = utf8::next(it, text.end());
  } catch (const utf8::exception&) {
    return 0;
  }
  return is_white_space(c) ? static_cast<std::size_t>(it - start) : 0;
}
}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size())
    if (std::size_t n = white_space_at(text, begin)) begin += n;
    else break;
  std::size_t end = begin;
  // Scans forward and keeps `end` just past the last byte that is not white space: for "a b " it
  // goes 1, then 3, and the last space leaves it there. Stepping by one byte is enough, as the
  // remaining bytes of a longer character do not decode and count as text.
  for (std::size_t i = begin; i < text.size();) {
    if (std::size_t n = white_space_at(text, i)) {
      i += n;
    } else {
      ++i;
      end = i;
    }
  }
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> trimmed_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A text ending in a line feed yields one last empty piece, which is dropped.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trim_white_space(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}
