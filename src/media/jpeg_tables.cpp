#include "media/jpeg_tables.h"

namespace {
constexpr std::uint8_t MARKER = 0xFF;
constexpr std::uint8_t START_OF_IMAGE = 0xD8;
constexpr std::uint8_t END_OF_IMAGE = 0xD9;
constexpr std::uint8_t START_OF_SCAN = 0xDA;
constexpr std::uint8_t HUFFMAN_TABLE = 0xC4;
constexpr std::uint8_t PROGRESSIVE_FRAME = 0xC2;
constexpr std::size_t MAX_CODES = 256;

bool is_restart(std::uint8_t m) { return m >= 0xD0 && m <= 0xD7; }

// The decoder reads zeros past the end of its input; so does this walk.
struct Reader {
  std::span<const std::uint8_t> bytes;
  std::uint8_t at(std::size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
};

// Which of the four DC (class 0) and four AC (class 1) tables are defined.
using Defined = bool[2][4];

// One "define Huffman tables" segment: tables follow each other while the
// segment's length lasts, each a class byte, 16 counts and the codes.
bool tables_fit(const Reader& r, std::size_t payload, long length, Defined& defined) {
  while (length > 0) {
    const std::uint8_t table = r.at(payload);
    if ((table >> 4) <= 1 && (table & 15) <= 3) defined[table >> 4][table & 15] = true;
    std::size_t codes = 0;
    for (std::size_t k = 0; k < 16; ++k) codes += r.at(payload + 1 + k);
    if (codes > MAX_CODES) return false;
    payload += 17 + codes;
    length -= static_cast<long>(17 + codes);
  }
  return true;
}

// A scan header: the component count, then for each its id and its DC and
// AC table numbers, then the spectral range and the approximation bits. A
// first DC scan decodes with the DC tables, an AC scan with the AC tables
// (a baseline scan with both); refining DC bits reads raw bits only.
bool scan_tables_defined(const Reader& r, std::size_t payload, bool progressive, const Defined& defined) {
  const std::size_t count = r.at(payload);
  const std::size_t spectral = payload + 1 + 2 * count;
  const bool dc_scan = r.at(spectral) == 0;
  const bool refining = (r.at(spectral + 2) >> 4) != 0;
  const bool needs_dc = !progressive || (dc_scan && !refining);
  const bool needs_ac = !progressive || !dc_scan;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t tables = r.at(payload + 2 + 2 * k);
    const int dc = tables >> 4, ac = tables & 15;
    // Table numbers above 3 are the decoder's own error.
    if (needs_dc && dc <= 3 && !defined[0][dc]) return false;
    if (needs_ac && ac <= 3 && !defined[1][ac]) return false;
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
  bool progressive = false;
  Defined defined = {};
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
    if (marker == HUFFMAN_TABLE && !tables_fit(r, i + 2, static_cast<long>(length) - 2, defined)) return false;
    if (marker == PROGRESSIVE_FRAME) progressive = true;
    if (marker == START_OF_SCAN) {
      if (!scan_tables_defined(r, i + 2, progressive, defined)) return false;
      in_scan = true;
    }
    if (length < 2) return true;
    i += length;
  }
  return true;
}
