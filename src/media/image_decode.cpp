/*
 * Recognises image formats by their first bytes and decodes them to 8-bit RGBA within the caller's
 * limits. The public entry points choose a format, from the content, the caller or the file name,
 * and hand over to decode_format, which checks the data again where stb does the decoding. Each
 * decoder then learns the size first, compares it with the limits and only afterwards asks for
 * pixels. That order matters, because a small file can announce a huge picture. Refusals and
 * failures alike come back as an empty optional.
 */
#include "media/image_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <stb/stb_image.h>
#include <webp/decode.h>
#include <zlib.h>

#include "media/image_gif.h"
#include "media/image_webp.h"
#include "media/jpeg_tables.h"

namespace {

// A negative entry in the signature matches any byte. For WebP, "RIFF" is compared at offsets 0 to
// 3, the four size bytes are passed over and "WEBP" is compared at 8 to 11. The index moves on
// inside the comparison for literal bytes and in the else branch for wildcards. Data shorter than
// the signature does not match.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<int> signature, std::size_t at = 0) {
  if (bytes.size() < at + signature.size()) return false;
  std::size_t i = at;
  for (int b : signature)
    if (b >= 0 && bytes[i++] != b) return false;
    else if (b < 0) ++i;
  return true;
}

// PNG stores numbers with the highest byte first: 00 00 01 00 is 256. The bytes are widened before
// the shift, since a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The size as the file announces it, in 64 bits so that later products have room. bytes_per_pixel
// describes the decoded source, such as 3 for 8-bit RGB, not the RGBA result.
struct Header {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t bytes_per_pixel = 0;
};

// A limit that is not set is skipped, but an empty side is refused regardless.
bool within(const Header& h, const ImageLimits& limits) {
  if (h.width == 0 || h.height == 0) return false;
  if (limits.max_width && h.width > *limits.max_width) return false;
  if (limits.max_height && h.height > *limits.max_height) return false;
  // Sides are at most 2^32, so the product of three fits only after a check.
  if (h.width > (1ull << 31) || h.height > (1ull << 31)) return false;
  if (limits.max_pixels && h.width * h.height > *limits.max_pixels) return false;
  // Two sides of 2^31 at 8 bytes per pixel make 2^65, beyond 64 bits, so this product is taken in
  // floating point.
  long double total = static_cast<long double>(h.width) * h.height * h.bytes_per_pixel;
  if (limits.max_decoded_bytes && total > static_cast<long double>(*limits.max_decoded_bytes)) return false;
  return true;
}

// Call this only after within() has accepted the header, or the subtraction may wrap. With a limit
// of 1,000,000 bytes, a 400 by 300 picture at 4 bytes uses 480,000 and leaves 520,000.
std::uint64_t remaining_budget(const Header& h, const ImageLimits& limits) {
  if (!limits.max_decoded_bytes) return UINT64_MAX;
  return *limits.max_decoded_bytes - h.width * h.height * h.bytes_per_pixel;
}

// [PNG] The chunks are walked before the decoder sees them: every chunk must
// lie inside the data (the decoder grows its buffer to a chunk's announced
// length before it reads it), and the compressed pixels must not inflate to
// more than the header's size allows (a deflate bomb would otherwise grow the
// decoder's output buffer up to 4 GiB).
std::optional<Header> png_header(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t signature = 8;
  // 25 bytes are the whole IHDR chunk: length, type, 13 bytes of data and checksum. The fixed
  // offsets read below all lie inside it.
  if (bytes.size() < signature + 25) return std::nullopt;
  const std::uint8_t* ihdr = bytes.data() + signature;
  if (be32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return std::nullopt;
  Header h;
  h.width = be32(ihdr + 8);
  h.height = be32(ihdr + 12);
  int depth = ihdr[16], color = ihdr[17];
  bool transparency = false;
  std::size_t at = signature;
  while (at + 12 <= bytes.size()) {
    std::uint64_t length = be32(bytes.data() + at);
    // The loop condition guarantees at least 12 bytes after `at`, so the subtraction cannot wrap,
    // whereas adding the length to the offset first could overflow where std::size_t has 32 bits.
    if (length > bytes.size() - at - 12) return std::nullopt;
    const char* type = reinterpret_cast<const char*>(bytes.data() + at + 4);
    if (std::memcmp(type, "tRNS", 4) == 0) transparency = true;
    if (std::memcmp(type, "IEND", 4) == 0) break;
    // Length, type and checksum add 12 bytes to the data: from IHDR at 8 the walk goes to 8 + 12 +
    // 13 = 33.
    at += 12 + length;
  }
  int channels = 0;
  switch (color) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      // A palette picture is counted by the RGB colours it expands to, not by its one index per
      // pixel.
      channels = 3;
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return std::nullopt;
  }
  // A tRNS chunk gives these types an alpha channel when decoded, so a palette picture goes from 3
  // to 4 bytes. Types 4 and 6 carry their own alpha.
  if (transparency && (color == 0 || color == 2 || color == 3)) ++channels;
  // Depths below 8 bits still take a whole byte per channel once decoded; 16-bit RGBA takes 8
  // bytes per pixel.
  h.bytes_per_pixel = std::uint64_t(channels) * (depth == 16 ? 2 : 1);
  return h;
}

// Inflates the pixel data only to count it. It relies on png_header having accepted the same
// bytes: IHDR is in place and the chunk lengths up to IEND lie within the data.
bool png_inflates_within(std::span<const std::uint8_t> bytes, std::uint64_t width, std::uint64_t height) {
  const std::uint8_t* ihdr = bytes.data() + 8;
  int depth = ihdr[16], color = ihdr[17], interlaced = ihdr[20];
  // These are the samples stored in the file, so a palette picture has one here, unlike the
  // channel count in png_header.
  int samples = color == 0 ? 1 : color == 2 ? 3 : color == 3 ? 1 : color == 4 ? 2 : 4;
  std::uint64_t row_bytes = (width * samples * depth + 7) / 8;
  // Rows are rounded up to whole bytes and led by a filter byte. For 100 by 50 in 8-bit RGB that
  // is 50 * 301 = 15050 bytes, and the limit below becomes 15050 + 1881 + 65536 = 82467.
  const std::uint64_t exact = height * (row_bytes + 1);
  // Some writers leave a little padding after the pixels; interlacing adds a
  // filter byte and a rounded-up tail per row of each pass.
  std::uint64_t limit = exact + exact / 8 + 65536;
  if (interlaced) limit += 7 * (height + 8) * 8;

  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // The stream is released on each of the returns below.
  std::unique_ptr<z_stream, void (*)(z_stream*)> guard(&z, [](z_stream* s) { inflateEnd(s); });
  std::uint8_t scratch[65536];
  std::uint64_t produced = 0;
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    std::uint32_t length = be32(bytes.data() + at);
    const char* type = reinterpret_cast<const char*>(bytes.data() + at + 4);
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      // The inflate state carries over from chunk to chunk, because PNG may split one compressed
      // stream over several IDAT chunks at any byte.
      z.next_in = const_cast<Bytef*>(bytes.data() + at + 8);
      z.avail_in = length;
      do {
        // The same buffer is overwritten on each round, so memory use does not grow with the
        // picture.
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        int rc = inflate(&z, Z_NO_FLUSH);
        produced += sizeof scratch - z.avail_out;
        // Checked after each round, so inflating stops at most one buffer past the limit.
        if (produced > limit) return false;
        // `exact` is reckoned for plain rows, so the lower bound is applied only to pictures
        // without interlacing.
        if (rc == Z_STREAM_END) return interlaced || produced >= exact;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
      } while (z.avail_out == 0 || z.avail_in > 0);
    }
    // Widened before the addition, which could wrap in 32 bits.
    at += 12 + std::uint64_t(length);
  }
  // Too few pixels is a damaged file: refuse it before the decoder allocates.
  return interlaced || produced >= exact;
}

// [stb] PNG, JPEG and BMP. 16-bit sources come out as 8 bits.
std::optional<RgbaImage> decode_with_stb(std::span<const std::uint8_t> bytes, const ImageLimits& limits,
                                         std::optional<Header> known) {
  // stb takes the length as an int.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  if (!jpeg_huffman_tables_fit(bytes)) return std::nullopt;
  const int length = static_cast<int>(bytes.size());
  Header h;
  // PNG arrives with the header its own checks produced; for JPEG and BMP stb reads the size
  // without decoding the pixels.
  if (known) {
    h = *known;
  } else {
    int w = 0, hh = 0, comp = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &w, &hh, &comp)) return std::nullopt;
    h.width = static_cast<std::uint64_t>(w);
    h.height = static_cast<std::uint64_t>(hh);
    h.bytes_per_pixel = static_cast<std::uint64_t>(comp) * (stbi_is_16_bit_from_memory(bytes.data(), length) ? 2 : 1);
  }
  if (!within(h, limits)) return std::nullopt;
  int w = 0, hh = 0, comp = 0;
  // The 4 asks for RGBA output, while comp still reports the channels of the source.
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &w, &hh, &comp, 4);
  if (pixels == nullptr) return std::nullopt;
  std::unique_ptr<stbi_uc, void (*)(void*)> owned(pixels, stbi_image_free);
  // The limits were applied to the announced size, so a decoder that arrives at another one is not
  // believed. The pixels already have an owner here and are freed on refusal.
  if (std::uint64_t(w) != h.width || std::uint64_t(hh) != h.height || comp < 1 || comp > 4) return std::nullopt;
  return RgbaImage{w, hh, std::vector<std::uint8_t>(pixels, pixels + std::size_t(w) * hh * 4)};
}

// [GIF] The first frame, composited like an animation's first frame.
constexpr int GIF_STILL_MAX_SKIPPED = 64;
std::optional<RgbaImage> decode_gif_still(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  auto screen = gif_screen_size(bytes);
  if (!screen) return std::nullopt;
  Header h{std::uint64_t(screen->width), std::uint64_t(screen->height), 4};
  if (!within(h, limits)) return std::nullopt;
  std::uint64_t budget = remaining_budget(h, limits);
  // The canvas is added back to the remainder, so the reader gets the full limit: 520,000 +
  // 480,000 = 1,000,000 in the example above. UINT64_MAX means no limit and is passed unchanged,
  // since adding to it would wrap.
  auto reader = GifReader::open(bytes, budget == UINT64_MAX ? budget : budget + h.width * h.height * 4);
  if (!reader) return std::nullopt;
  // The GIF decoder keeps a record (and a palette copy) of every frame it has
  // seen, so a file of countless undecodable frames is given up early.
  for (int seen = 0; seen < GIF_STILL_MAX_SKIPPED; ++seen) {
    switch (reader->next()) {
      case GifReader::Step::frame:
        return RgbaImage{screen->width, screen->height, reader->rgba()};
      case GifReader::Step::skipped:
        // This continues the for loop, not the switch, and so tries the next frame.
        continue;
      case GifReader::Step::end:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// [WebP] Stills directly; an animation gives its first composed frame.
std::optional<RgbaImage> decode_webp(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  // The one-call decoder used below handles stills only, so an animation goes through the frame
  // reader.
  if (features.has_animation) {
    auto reader = WebpAnimationReader::open(bytes);
    if (!reader) return std::nullopt;
    // A negative side becomes 0, which within() refuses; cast directly, it would turn into a huge
    // unsigned number.
    Header h{std::uint64_t(std::max(reader->width(), 0)), std::uint64_t(std::max(reader->height(), 0)), 4};
    if (!within(h, limits)) return std::nullopt;
    if (!reader->next()) return std::nullopt;
    const std::uint8_t* frame = reader->rgba();
    return RgbaImage{int(h.width), int(h.height), std::vector<std::uint8_t>(frame, frame + h.width * h.height * 4)};
  }
  const int channels = features.has_alpha ? 4 : 3;
  Header h{std::uint64_t(std::max(features.width, 0)), std::uint64_t(std::max(features.height, 0)),
           std::uint64_t(channels)};
  if (!within(h, limits)) return std::nullopt;
  RgbaImage image{features.width, features.height, std::vector<std::uint8_t>(h.width * h.height * 4)};
  // The last argument is the row stride in bytes. The buffer has exactly height rows of that
  // length, and its size is passed along so that the decoder can refuse to write past it.
  if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.rgba.data(), image.rgba.size(), features.width * 4) ==
      nullptr)
    return std::nullopt;
  return image;
}

std::optional<RgbaImage> decode_format(std::span<const std::uint8_t> bytes, ImageFormat format,
                                       const ImageLimits& limits) {
  switch (format) {
    case ImageFormat::png: {
      // stb tries every loader it has on what its PNG loader refuses.
      if (sniff_image_format(bytes).kind != SniffResult::Kind::supported ||
          sniff_image_format(bytes).format != ImageFormat::png)
        return std::nullopt;
      auto header = png_header(bytes);
      if (!header || !within(*header, limits)) return std::nullopt;
      // This costs a second inflation of the pixels, so it comes after the cheap header checks and
      // before stb allocates.
      if (!png_inflates_within(bytes, header->width, header->height)) return std::nullopt;
      return decode_with_stb(bytes, limits, header);
    }
    case ImageFormat::jpeg:
    case ImageFormat::bmp:
      // The format may come from the caller or from a file name, so the content has to confirm it
      // before stb is asked.
      if (sniff_image_format(bytes).kind != SniffResult::Kind::supported || sniff_image_format(bytes).format != format)
        return std::nullopt;
      return decode_with_stb(bytes, limits, std::nullopt);
    case ImageFormat::gif:
      return decode_gif_still(bytes, limits);
    case ImageFormat::webp:
      return decode_webp(bytes, limits);
  }
  return std::nullopt;
}

}  // namespace

// Callers must look at the kind before the format: for unsupported and unknown data the format is
// only a filler, set to png.
SniffResult sniff_image_format(std::span<const std::uint8_t> bytes) {
  using K = SniffResult::Kind;
  // The longest signature below has 12 bytes, so 16 are enough; shorter data is taken whole and
  // fails the longer comparisons.
  auto take = bytes.first(std::min<std::size_t>(bytes.size(), 16));
  if (starts_with(take, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return {K::supported, ImageFormat::png};
  if (starts_with(take, {0xFF, 0xD8, 0xFF})) return {K::supported, ImageFormat::jpeg};
  if (starts_with(take, {'G', 'I', 'F', '8', '7', 'a'}) || starts_with(take, {'G', 'I', 'F', '8', '9', 'a'}))
    return {K::supported, ImageFormat::gif};
  if (starts_with(take, {'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'E', 'B', 'P'}))
    return {K::supported, ImageFormat::webp};
  if (starts_with(take, {'B', 'M'})) return {K::supported, ImageFormat::bmp};
  // Formats we recognise but do not decode.
  static const std::initializer_list<int> refused[] = {
      {'I', 'I', 0x2A, 0x00},                              // TIFF
      {'M', 'M', 0x00, 0x2A},                              // TIFF
      {0x00, 0x00, 0x01, 0x00},                            // ICO
      {0x00, 0x00, 0x02, 0x00},                            // CUR
      {'D', 'D', 'S', ' '},                                // DDS
      {'q', 'o', 'i', 'f'},                                // QOI
      {'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'},  // Radiance HDR
      {'#', '?', 'R', 'G', 'B', 'E'},                      // Radiance HDR
      {0x76, 0x2F, 0x31, 0x01},                            // OpenEXR
      {'8', 'B', 'P', 'S'},                                // Photoshop
      {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'},            // farbfeld
      {0xFF, 0x0A},                                        // JPEG XL codestream
      {0x00, 0x00, 0x00, 0x0C, 'J', 'X', 'L', ' '},        // JPEG XL container
  };
  for (const auto& signature : refused)
    if (starts_with(take, signature)) return {K::unsupported, ImageFormat::png};
  // The four leading wildcards cover the box size, which varies between files.
  if (starts_with(take, {-1, -1, -1, -1, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}) ||
      starts_with(take, {-1, -1, -1, -1, 'f', 't', 'y', 'p', 'a', 'v', 'i', 's'}))
    return {K::unsupported, ImageFormat::png};  // AVIF
  // The white space after the digit is required, so text that merely begins with "P1x" is not
  // taken for PNM.
  if (take.size() >= 3 && take[0] == 'P' && take[1] >= '1' && take[1] <= '7' &&
      (take[2] == '\n' || take[2] == ' ' || take[2] == '\r' || take[2] == '\t'))
    return {K::unsupported, ImageFormat::png};  // PNM
  return {K::unknown, ImageFormat::png};
}

// Only the part after the last dot counts: "photo.JPG" gives jpeg, while "a.png.txt", a name
// without a dot and a name ending in one give nothing.
std::optional<ImageFormat> image_format_from_extension(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string ext(file_name.substr(dot + 1));
  // Only ASCII letters are lowered, independent of the locale.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "png") return ImageFormat::png;
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif") return ImageFormat::jpeg;
  if (ext == "gif") return ImageFormat::gif;
  if (ext == "webp") return ImageFormat::webp;
  if (ext == "bmp" || ext == "dib") return ImageFormat::bmp;
  return std::nullopt;
}

std::optional<RgbaImage> decode_image_bytes(std::span<const std::uint8_t> bytes, const ImageLimits& limits,
                                            std::optional<ImageFormat> fixed) {
  // A fixed format skips the choice by content, not the decoder's own checks, so PNG data under a
  // fixed JPEG is refused.
  if (fixed) return decode_format(bytes, *fixed, limits);
  SniffResult sniff = sniff_image_format(bytes);
  if (sniff.kind != SniffResult::Kind::supported) return std::nullopt;
  return decode_format(bytes, sniff.format, limits);
}

// The content outranks the name: a GIF called "photo.png" is decoded as a GIF, and a recognised
// but refused format stays refused whatever its extension. The name is consulted only when no
// signature matched.
std::optional<RgbaImage> decode_image_file_bytes(std::span<const std::uint8_t> bytes, std::string_view file_name,
                                                 const ImageLimits& limits) {
  SniffResult sniff = sniff_image_format(bytes);
  if (sniff.kind == SniffResult::Kind::supported) return decode_format(bytes, sniff.format, limits);
  if (sniff.kind == SniffResult::Kind::unsupported) return std::nullopt;
  auto by_name = image_format_from_extension(file_name);
  if (!by_name) return std::nullopt;
  // The extension only picks the decoder, which still checks that format's
  // own header: content no signature names never reaches stb's loaders of
  // other formats (TGA, PSD, HDR, PNM, PIC), which this module refuses.
  return decode_format(bytes, *by_name, limits);
}

// Applies no size limits and no chunk or inflate checks, unlike decode_format, so it is meant for
// images the program carries itself. Data from elsewhere belongs in decode_image_bytes.
std::optional<RgbaImage> decode_trusted_png(std::span<const std::uint8_t> png) {
  if (png.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
  if (!pixels) return std::nullopt;
  std::unique_ptr<stbi_uc, void (*)(void*)> owned(pixels, stbi_image_free);
  return RgbaImage{w, h, std::vector<std::uint8_t>(pixels, pixels + static_cast<std::size_t>(w) * h * 4)};
}

// Alpha is dropped without blending, so transparent pixels show whatever colour they store. The
// image must hold width * height * 4 bytes: 10 by 10 pixels go from 400 bytes to 300.
std::vector<std::uint8_t> to_rgb8(const RgbaImage& image) {
  const std::size_t n = std::size_t(image.width) * image.height;
  std::vector<std::uint8_t> out(n * 3);
  for (std::size_t i = 0; i < n; ++i) std::memcpy(&out[i * 3], &image.rgba[i * 4], 3);
  return out;
}

std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::string& path, std::uint64_t max_bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
  long size = std::ftell(file.get());
  // The size is compared before the buffer is allocated, and a file of exactly max_bytes is
  // accepted. The sign is tested first, as ftell returns -1 on failure.
  if (size < 0 || static_cast<std::uint64_t>(size) > max_bytes) return std::nullopt;
  std::rewind(file.get());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file gives an empty vector, not a failure. A read that ends short, for instance
  // because the file shrank after it was measured, gives nothing rather than a partly filled
  // buffer.
  if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;
  return bytes;
}
