// Reading a picture from the system clipboard. Only the encoded bytes come
// from here: they are decoded above, through the checked image decoder.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The encoded picture may not be larger than this: the largest picture the
// client takes (24 megapixels) is 96 MB even when it does not compress.
inline constexpr std::size_t CLIPBOARD_MAX_BYTES = 100u * 1024 * 1024;

// The raw "image/png" bytes of the clipboard. None when there is no picture,
// the owner does not answer within `timeout` or sends more than the cap.
std::optional<std::vector<std::uint8_t>> read_clipboard_png(std::chrono::milliseconds timeout);
