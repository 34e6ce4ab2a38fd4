// libFuzzer target for every still picture the client decodes: the sniffed
// byte path under each caller's limits and the picked-file path with each
// extension. A picture that comes back must fit the limits it was given.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "media/image_decode.h"

namespace {
// Smaller than the real limits so that each run stays quick; the real ones
// are used for every eighth input.
constexpr ImageLimits QUICK_LIMITS{1024, 1024, 8'000'000};

void check(const std::optional<RgbaImage>& image, const ImageLimits& limits) {
  if (!image) return;
  if (image->width < 1 || image->height < 1) std::abort();
  if (limits.max_width && static_cast<std::uint32_t>(image->width) > *limits.max_width) std::abort();
  if (limits.max_height && static_cast<std::uint32_t>(image->height) > *limits.max_height) std::abort();
  const std::uint64_t bytes = std::uint64_t(image->width) * std::uint64_t(image->height) * 4;
  if (limits.max_decoded_bytes && bytes > *limits.max_decoded_bytes * 4) std::abort();
  if (image->rgba.size() != bytes) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ImageLimits& limits = data[0] % 8 == 0 ? TEXTURE_IMAGE_LIMITS : QUICK_LIMITS;
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  (void)sniff_image_format(bytes);
  check(decode_image_bytes(bytes, limits), limits);
  static const char* const names[] = {"a.png", "b.jpg", "c.gif", "d.webp", "e.bmp", "f.tga", "g.psd", "h"};
  check(decode_image_file_bytes(bytes, names[(data[0] >> 3) % 8], limits), limits);
  return 0;
}
