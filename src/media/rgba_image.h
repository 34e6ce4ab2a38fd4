// The one picture type of the client: 8-bit RGBA, not premultiplied, rows top
// to bottom without padding. Decoders, the clipboard, remote video, QR codes
// and animations all hand pictures over in it.
#pragma once

#include <cstdint>
#include <vector>

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width x height x 4 bytes (may be empty where a caller says so)
};
