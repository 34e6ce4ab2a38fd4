// One way in for every still picture the client shows or re-encodes: the
// format is chosen from the content (or a file's extension), only PNG, JPEG,
// GIF, WebP and BMP are accepted, and the caller's limits are checked against
// the header before the pixel buffer exists, so a crafted header cannot make
// the client allocate more than the caller allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media/rgba_image.h"

struct ImageLimits {
  std::optional<std::uint32_t> max_width;
  std::optional<std::uint32_t> max_height;
  // Bound on width x height x bytes per pixel of the decoder's native layout;
  // what the pixel buffer leaves of it bounds the decoder's own buffers.
  std::optional<std::uint64_t> max_decoded_bytes;
  // Bound on width x height, whatever the layout.
  std::optional<std::uint64_t> max_pixels;
};

// The limits of each caller.
inline constexpr ImageLimits TEXTURE_IMAGE_LIMITS{8192, 8192, 100'000'000};
inline constexpr ImageLimits PICKED_IMAGE_LIMITS{9000, 9000, 120'000'000};
inline constexpr ImageLimits VIDEO_FRAME_IMAGE_LIMITS{1920, 1080, 20'000'000};
inline constexpr ImageLimits CAMERA_FRAME_IMAGE_LIMITS{std::nullopt, std::nullopt, 536'870'912};

enum class ImageFormat { png, jpeg, gif, webp, bmp };

// What the first bytes say: a format we decode, a known format we refuse, or
// nothing recognisable.
struct SniffResult {
  enum class Kind { supported, unsupported, unknown } kind = Kind::unknown;
  ImageFormat format = ImageFormat::png;
};
SniffResult sniff_image_format(std::span<const std::uint8_t> bytes);

// The format a file name's extension names (ASCII case ignored).
std::optional<ImageFormat> image_format_from_extension(std::string_view file_name);

// Pictures come out as RGBA whatever the source holds: grey becomes three
// equal channels, alpha is 255 where the source has none, and 16-bit sources
// are reduced to 8 bits while decoding.

// Guesses the format from the content; a byte source has no fallback. With
// `fixed` set the content must be that format (JPEG frames of video).
std::optional<RgbaImage> decode_image_bytes(std::span<const std::uint8_t> bytes, const ImageLimits& limits,
                                            std::optional<ImageFormat> fixed = std::nullopt);

// A picked file: the content decides, else the extension of `file_name`.
std::optional<RgbaImage> decode_image_file_bytes(std::span<const std::uint8_t> bytes, std::string_view file_name,
                                                 const ImageLimits& limits);

// A PNG the program carries itself (trusted, of known size): no limits and no
// walk over its chunks ahead of the decoder.
std::optional<RgbaImage> decode_trusted_png(std::span<const std::uint8_t> png);

// Alpha is dropped.
std::vector<std::uint8_t> to_rgb8(const RgbaImage& image);

// Reads a whole file when it is no larger than `max_bytes`.
std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::string& path, std::uint64_t max_bytes);
