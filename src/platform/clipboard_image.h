// Reading a picture from the system clipboard.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ClipboardImage {
  int width = 0;
  int height = 0;
  // 8-bit RGBA, row-major. Left empty when the picture is far beyond what the
  // client takes (it is then refused on its size without being decoded).
  std::vector<std::uint8_t> rgba;
};

// Pictures with more pixels than this are reported by size only.
inline constexpr std::uint64_t CLIPBOARD_DECODE_MAX_PIXELS = 64'000'000;
// The encoded picture may not be larger than this.
inline constexpr std::size_t CLIPBOARD_MAX_BYTES = 256u * 1024 * 1024;

// The clipboard's "image/png", decoded. None when there is no picture, the
// owner does not answer within `timeout`, or the bytes are no PNG.
std::optional<ClipboardImage> read_clipboard_image(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

// The raw "image/png" bytes of the clipboard (none as above), for callers
// and tests that look at the transfer itself.
std::optional<std::vector<std::uint8_t>> read_clipboard_png(std::chrono::milliseconds timeout);
