/*
 * Changes the case of UTF-8 text without using the locale. map_chars decodes one character at a
 * time, passes it to to_upper or to_lower and encodes the result again, while malformed bytes are
 * copied unchanged. The mapping is one character to one character, by ranges of Latin, Greek and
 * Cyrillic; whatever lies outside them stays as it is.
 */
#include "chat/collectors_text.h"

#include "ui/text_fit.h"

namespace {
// Decodes one scalar value; malformed bytes come back one at a time as
// themselves so that nothing is lost.
char32_t next_char(std::string_view text, std::size_t& i, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  // Gives the six payload bits of a continuation byte, or -1 past the end or for another kind of
  // byte. Zero is a valid payload, hence the tests for >= 0.
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= text.size()) return -1;
    const auto b = static_cast<unsigned char>(text[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    const int c1 = cont(1);
    if (c1 >= 0) {
      length = 2;
      // For the bytes D0 96 this is (0x10 << 6) | 0x16 = 0x416.
      return static_cast<char32_t>(((b0 & 0x1F) << 6) | c1);
    }
  } else if ((b0 & 0xF0) == 0xE0) {
    // A failed byte passes its -1 along, so testing the last one covers them all.
    const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
    if (c2 >= 0) {
      length = 3;
      return static_cast<char32_t>(((b0 & 0x0F) << 12) | (c1 << 6) | c2);
    }
  } else if ((b0 & 0xF8) == 0xF0) {
    const int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
    if (c3 >= 0) {
      length = 4;
      return static_cast<char32_t>(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
    }
  }
  length = 1;
  // Four bytes decode to 0x1FFFFF at most, so this value cannot be mistaken for a character.
  return 0xFFFFFFFF;  // a stray byte, copied as it is
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t to_upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // 0xF7 is the division sign, which has no case.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  // The excluded codes do not follow the rule of neighbouring capital and small letters.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Capitals are even in most of this block but odd in these two ranges: 0x101 becomes 0x100,
    // while 0x17E becomes 0x17D.
    const bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_pairs) return (c % 2 == 0) ? c - 1 : c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  // Final sigma shares its capital with the ordinary one; subtracting 0x20 would give the
  // unassigned 0x3A2.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  // These letters lie 0x50 from their capitals: 0x451 becomes 0x401.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 0) ? c - 1 : c;
    // This letter's capital sits before the odd-capital run, not beside it.
    if (c == 0x4CF) return 0x4C0;
    return (c % 2 == 1) ? c - 1 : c;
  }
  return c;
}

char32_t to_lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // Has to precede the pair rule, which would turn the even 0x178 into 0x179.
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    const bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_pairs) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x460 && c <= 0x4FF && c != 0x482 && !(c >= 0x483 && c <= 0x489)) {
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  return c;
}

template <typename Map>
std::string map_chars(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const char32_t c = next_char(text, i, length);
    if (c == 0xFFFFFFFF)
      out += text[i];
    else
      append_utf8(out, map(c));
    // The length is at least 1 even for a stray byte, so the loop always advances.
    i += length;
  }
  return out;
}
}  // namespace

std::string utf8_upper(std::string_view text) { return map_chars(text, to_upper); }
std::string utf8_lower(std::string_view text) { return map_chars(text, to_lower); }

// The result points into `text` and must not outlive its storage.
std::string_view utf8_first_chars(std::string_view text, std::size_t chars) {
  return text.substr(0, utf8_prefix_bytes(text, chars));
}
