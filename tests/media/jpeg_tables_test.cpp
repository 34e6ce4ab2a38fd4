/*
 * Checks the pass over a JPEG's markers that decides whether its Huffman tables are acceptable
 * before a decoder uses them. Two rules are covered: a table may hold at most 256 codes, and a
 * scan may use only tables defined before it. Most inputs are short marker sequences joined from
 * byte segments, not pictures that could be decoded. The last two tests alter a real encoded JPEG
 * and confirm that the image decoder refuses it too. A true result means that neither rule was
 * broken, not that the bytes are a valid JPEG.
 */
#include "media/jpeg_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image_test_files.h"
#include "media/image_decode.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

// A "define Huffman table" segment whose 16 counts add up to `codes`; the
// class byte names the table (0x00: DC table 0, 0x10: AC table 0).
Bytes huffman_segment(std::size_t codes, std::uint8_t table = 0x00) {
  Bytes counts(16, 0);
  // Fills the counts from the front with at most 255 each, since a count is one byte: 257 codes
  // become 255 and 2. Sixteen full counts give 4080, the most a table can declare.
  for (std::size_t k = 0; k < 16 && codes > 0; ++k) {
    counts[k] = static_cast<std::uint8_t>(std::min<std::size_t>(codes, 255));
    codes -= counts[k];
  }
  std::size_t total = 0;
  for (auto c : counts) total += c;
  // A segment's length includes its own two bytes but not the marker. Twelve codes give 2 + 1 + 16
  // + 12 = 31.
  const std::size_t length = 2 + 1 + 16 + total;
  Bytes out{0xFF, 0xC4, std::uint8_t(length >> 8), std::uint8_t(length), table};
  out.insert(out.end(), counts.begin(), counts.end());
  out.insert(out.end(), total, 0x01);
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes SOI{0xFF, 0xD8};
const Bytes EOI{0xFF, 0xD9};
// A scan header followed by coded data with a stuffed 0xFF and a restart.
const Bytes SCAN{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56};
// Scan headers of one component with the DC and AC table numbers `tables`,
// the spectral range first..last and the approximation bits `bits`.
Bytes scan(std::uint8_t tables, std::uint8_t first = 0, std::uint8_t last = 63, std::uint8_t bits = 0) {
  // The length of 8 covers itself, the component count, one pair of component id and tables, and
  // three closing bytes. The high half of `tables` is the DC number and the low half the AC
  // number, so 0x11 asks for table 1 of both. The final 0x12 stands for coded data.
  return {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, tables, first, last, bits, 0x12};
}
// The second byte sets the type, C0 for baseline and C2 for progressive. Both frames describe an 8
// x 8 picture with one component.
const Bytes BASELINE_FRAME{0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00};
const Bytes PROGRESSIVE_FRAME{0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00};
const Bytes DC0 = huffman_segment(12, 0x00), AC0 = huffman_segment(162, 0x10);
// An application segment that happens to hold the bytes of a table marker.
const Bytes APP_WITH_MARKER_BYTES =
    concat({{0xFF, 0xE1, 0x00, 0x18}, Bytes{0xFF, 0xC4, 0x00, 0x13, 0x00}, Bytes(17, 0xFF)});
}  // namespace

// The refused cases place the large table where a scan for markers could miss it, such as behind
// fill bytes, stray padding or coded data. The accepted ones hold similar bytes where they define
// no table: inside a skipped segment, after the end marker, or in a file that is not a JPEG.
TEST(JpegTables, TablesOfMoreThan256CodesAreRefusedWhereverTheDecoderWouldReadThem) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool fits;
  } cases[] = {
      {"256 codes", concat({SOI, huffman_segment(256), EOI}), true},
      {"257 codes", concat({SOI, huffman_segment(257), EOI}), false},
      {"4080 codes", concat({SOI, huffman_segment(4080), EOI}), false},
      {"second table of a segment",
       [] {
         Bytes two = huffman_segment(10);
         Bytes big = huffman_segment(300);
         // Skips the marker and length of the second segment, so its class byte, counts and
         // symbols follow the first table directly. The length is then rewritten for both: 348
         // bytes less the 2-byte marker is 346, or 0x015A.
         two.insert(two.end(), big.begin() + 4, big.end());
         const std::size_t length = two.size() - 2;
         two[2] = std::uint8_t(length >> 8);
         two[3] = std::uint8_t(length);
         return concat({SOI, two, EOI});
       }(),
       false},
      {"between scans", concat({SOI, DC0, AC0, SCAN, huffman_segment(257), SCAN, EOI}), false},
      {"fill bytes before the marker", concat({SOI, {0xFF, 0xFF}, huffman_segment(257), EOI}), false},
      {"padding the decoder passes over", concat({SOI, {0x09, 0x03, 0x01}, huffman_segment(257), EOI}), false},
      {"fill bytes before the start", concat({{0xFF}, SOI, huffman_segment(257), EOI}), false},
      {"cut short: missing counts read as zero", concat({SOI, {0xFF, 0xC4, 0x00, 0x40, 0x00, 0xFF}}), true},
      {"marker bytes inside another segment", concat({SOI, APP_WITH_MARKER_BYTES, EOI}), true},
      {"after the end of the image", concat({SOI, EOI, huffman_segment(257)}), true},
      {"not a JPEG", concat({{0x89, 'P', 'N', 'G'}, huffman_segment(4080)}), true},
      {"empty", {}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(jpeg_huffman_tables_fit(c.bytes), c.fits) << c.what;
}

TEST(JpegTables, AScanThatDecodesWithATableNoSegmentDefinedIsRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
    bool fits;
  } cases[] = {
      {"baseline with both tables", concat({SOI, DC0, AC0, BASELINE_FRAME, scan(0x00), EOI}), true},
      {"baseline without its AC table", concat({SOI, DC0, BASELINE_FRAME, scan(0x00), EOI}), false},
      {"baseline without its DC table", concat({SOI, AC0, BASELINE_FRAME, scan(0x00), EOI}), false},
      {"baseline naming table 1", concat({SOI, DC0, AC0, BASELINE_FRAME, scan(0x11), EOI}), false},
      {"no tables at all (a bare camera frame)", concat({SOI, BASELINE_FRAME, scan(0x00), EOI}), false},
      {"table defined only after the scan", concat({SOI, DC0, BASELINE_FRAME, scan(0x00), AC0, EOI}), false},
      {"progressive first DC scan needs no AC table", concat({SOI, DC0, PROGRESSIVE_FRAME, scan(0x00, 0, 0), EOI}),
       true},
      {"progressive DC refinement reads raw bits", concat({SOI, PROGRESSIVE_FRAME, scan(0x00, 0, 0, 0x10), EOI}), true},
      {"progressive AC scan without its AC table",
       concat({SOI, DC0, PROGRESSIVE_FRAME, scan(0x00, 0, 0), scan(0x00, 1, 63), EOI}), false},
      {"progressive AC scan after its table arrives",
       concat({SOI, DC0, PROGRESSIVE_FRAME, scan(0x00, 0, 0), AC0, scan(0x00, 1, 63), EOI}), true},
      {"table numbers above 3 are left to the decoder", concat({SOI, BASELINE_FRAME, scan(0x44), EOI}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(jpeg_huffman_tables_fit(c.bytes), c.fits) << c.what;
}

TEST(JpegTables, ARealPictureStillDecodesAndAnInflatedTableIsNeverDecoded) {
  std::vector<std::uint8_t> pixels(16 * 8 * 3, 0x80);
  Bytes picture = test_images::jpeg(16, 8, 3, pixels);
  // The untouched picture must pass both checks first, so that the refusals below can be put down
  // to the edit.
  ASSERT_TRUE(jpeg_huffman_tables_fit(picture));
  ASSERT_TRUE(decode_image_bytes(picture, TEXTURE_IMAGE_LIMITS));

  // Raise the first table's counts to 16 x 255 without changing its length,
  // as a crafted file does.
  const Bytes marker{0xFF, 0xC4};
  auto at = std::search(picture.begin(), picture.end(), marker.begin(), marker.end());
  ASSERT_NE(at, picture.end());
  // The marker, length and class byte take five bytes, so the 16 counts lie at offsets 5 to 20.
  // The table now declares 4080 codes while its segment stays as short as before.
  std::fill(at + 5, at + 21, 0xFF);
  EXPECT_FALSE(jpeg_huffman_tables_fit(picture));
  EXPECT_FALSE(decode_image_bytes(picture, TEXTURE_IMAGE_LIMITS));
  EXPECT_FALSE(decode_image_file_bytes(picture, "photo.jpg", PICKED_IMAGE_LIMITS));
}

TEST(JpegTables, AColourPictureWhoseScanNamesUndefinedTablesIsNeverDecoded) {
  std::vector<std::uint8_t> pixels(16 * 8 * 3, 0x80);
  Bytes picture = test_images::jpeg(16, 8, 3, pixels);
  const Bytes marker{0xFF, 0xDA};
  auto at = std::search(picture.begin(), picture.end(), marker.begin(), marker.end());
  ASSERT_NE(at, picture.end());
  // Every component of the scan now asks for DC and AC table 3.
  const std::size_t count = at[4];
  // After the count at offset 4 come pairs of component id and table numbers, so the table bytes
  // are at 6, 8 and 10 for three components.
  for (std::size_t k = 0; k < count; ++k) at[6 + 2 * k] = 0x33;
  EXPECT_FALSE(jpeg_huffman_tables_fit(picture));
  EXPECT_FALSE(decode_image_bytes(picture, TEXTURE_IMAGE_LIMITS));
}
