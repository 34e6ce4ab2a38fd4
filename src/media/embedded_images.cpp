/*
 * Holds a one-time store between decoding ahead and asking for an image: predecode_embedded_images
 * fills it, decode_embedded_png takes entries out, and a request that finds none decodes on the
 * spot.
 */
#include "media/embedded_images.h"

#include <map>
#include <mutex>

#include "assets/embedded.h"
#include "media/image_decode.h"

namespace {
// Images decoded ahead of need (while the window opens), by their bytes' address.
std::mutex g_decoded_lock;
std::map<const std::uint8_t*, RgbaImage> g_decoded;
}  // namespace

std::optional<RgbaImage> decode_embedded_png(std::span<const std::uint8_t> png) {
  {
    std::lock_guard held(g_decoded_lock);
    auto it = g_decoded.find(png.data());
    if (it != g_decoded.end()) {
      RgbaImage image = std::move(it->second);
      // The pixels were moved out, so the entry has to go; a later request decodes anew.
      g_decoded.erase(it);
      return image;
    }
  }
  return decode_trusted_png(png);
}

void predecode_embedded_images() {
  const EmbeddedAssets& assets = embedded_assets();
  std::vector<std::span<const std::uint8_t>> all{assets.logo, assets.sky};
  for (const auto& pet : assets.pets) all.push_back(pet);
  for (const auto& png : all) {
    // Decoding runs outside the lock, so a request on another thread waits only for the map
    // itself.
    if (auto image = decode_trusted_png(png)) {
      std::lock_guard held(g_decoded_lock);
      g_decoded.emplace(png.data(), std::move(*image));
    }
  }
}
