// The stb_image we link (2.27) trusts a JPEG's Huffman tables: a table that
// claims more than 256 codes makes it write past the table's arrays, and a
// scan that names a table no segment defined makes it decode with whatever
// the memory held (reading far outside the table). Every JPEG is walked here
// before stb sees it.
#pragma once

#include <cstdint>
#include <span>

// False for a JPEG with a Huffman table of more than 256 codes anywhere stb
// would read one (before the frame or between scans), or with a scan that
// decodes with a table not defined before it; true for any other bytes,
// which are left for the decoder to judge.
bool jpeg_huffman_tables_fit(std::span<const std::uint8_t> bytes);
