#include "media/jpeg_tables.h"

namespace {
constexpr std::uint8_t MARKER = 0xFF;
constexpr std::uint8_t START_OF_IMAGE = 0xD8;
constexpr std::uint8_t END_OF_IMAGE = 0xD9;
constexpr std::uint8_t START_OF_SCAN = 0xDA;
constexpr std::uint8_t HUFFMAN_TABLE = 0xC4;
constexpr std::size_t MAX_CODES = 256;

bool is_restart(std::uint8_t m) { return m >= 0xD0 && m <= 0xD7; }

// The decoder reads zeros past the end of its input; so does this walk.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::uint8_t at(std::size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
};

// One "define Huffman tables" segment: tables follow each other while the
// segment's length lasts, each a class byte, 16 counts and the codes.
bool tables_fit(const Reader& r, std::size_t payload, long length) {
  while (length > 0) {
    std::size_t codes = 0;
    for (std::size_t k = 0; k < 16; ++k) codes += r.at(payload + 1 + k);
    if (codes > MAX_CODES) return false;
    payload += 17 + codes;
    length -= static_cast<long>(17 + codes);
  }
  return true;
}
}  // namespace

bool jpeg_huffman_tables_fit(std::span<const std::uint8_t> bytes) {
  const Reader r{bytes};
  // The decoder takes any run of fill bytes before a marker, the first one too.
  std::size_t i = 0;
  if (r.at(i) != MARKER) return true;
  while (i < bytes.size() && r.at(i) == MARKER) ++i;
  if (r.at(i) != START_OF_IMAGE) return true;
  ++i;
  bool in_scan = false;
  while (i < bytes.size()) {
    if (in_scan) {
      // Coded data ends at the first marker that is neither a stuffed zero
      // nor a restart: that is where the decoder looks next.
      if (r.at(i) != MARKER) {
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < bytes.size() && r.at(j) == MARKER) ++j;
      if (r.at(j) == 0x00 || is_restart(r.at(j))) {
        i = j + 1;
        continue;
      }
      in_scan = false;
    }
    // The decoder passes over padding up to the next marker; so does this
    // walk, wherever the decoder would stop instead.
    if (r.at(i) != MARKER) {
      ++i;
      continue;
    }
    while (i < bytes.size() && r.at(i) == MARKER) ++i;
    if (i >= bytes.size()) return true;
    const std::uint8_t marker = r.at(i++);
    if (marker == END_OF_IMAGE) return true;
    if (marker == START_OF_IMAGE || marker == 0x01 || is_restart(marker)) continue;
    const std::size_t length = (std::size_t(r.at(i)) << 8) | r.at(i + 1);
    if (marker == HUFFMAN_TABLE && !tables_fit(r, i + 2, static_cast<long>(length) - 2)) return false;
    if (marker == START_OF_SCAN) in_scan = true;
    if (length < 2) return true;
    i += length;
  }
  return true;
}
