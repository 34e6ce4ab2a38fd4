// Motion-JPEG frames of cameras usually leave out their Huffman tables and
// rely on the standard ones (the tables of the JPEG standard's annex K), which
// a still-picture decoder does not assume. The frame gets them inserted before
// it is decoded.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The frame as it is when it defines a Huffman table before its first scan
// (or is not a JPEG at all); else the frame with one segment of the four
// standard tables inserted before its first scan.
std::vector<std::uint8_t> with_standard_huffman_tables(std::span<const std::uint8_t> frame);
