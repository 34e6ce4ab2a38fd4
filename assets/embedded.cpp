/*
 * Gathers the byte arrays linked in under `kestrune_` names into one EmbeddedAssets, built on the
 * first call and shared by later callers. Its views point straight at the linked data, so no asset
 * is copied and the views stay valid for the whole run.
 */
#include "embedded.h"

#define KESTRUNE_ASSET(name)                       \
  extern "C" const std::uint8_t kestrune_##name[]; \
  extern "C" const std::uint64_t kestrune_##name##_size;
KESTRUNE_ASSET(font_manrope)
KESTRUNE_ASSET(font_bold)
KESTRUNE_ASSET(font_icons)
KESTRUNE_ASSET(font_emoji)
KESTRUNE_ASSET(font_symbols)
KESTRUNE_ASSET(icon_map)
KESTRUNE_ASSET(image_logo)
KESTRUNE_ASSET(image_sky)
KESTRUNE_ASSET(image_pet0)
KESTRUNE_ASSET(image_pet1)
KESTRUNE_ASSET(image_pet2)
KESTRUNE_ASSET(image_pet3)
KESTRUNE_ASSET(image_pet4)
KESTRUNE_ASSET(image_pet5)
KESTRUNE_ASSET(image_pet6)
KESTRUNE_ASSET(image_pet7)
#undef KESTRUNE_ASSET

namespace {
std::span<const std::uint8_t> bytes(const std::uint8_t* data, std::uint64_t size) { return {data, size}; }
}  // namespace

const EmbeddedAssets& embedded_assets() {
#define B(name) bytes(kestrune_##name, kestrune_##name##_size)
  // Filled by position, so the order must follow the struct's fields: the sky goes last, after the
  // eight pets. Two swapped spans would still compile.
  static const EmbeddedAssets assets{
      B(font_manrope),
      B(font_bold),
      B(font_icons),
      B(font_emoji),
      B(font_symbols),
      std::string_view(reinterpret_cast<const char*>(kestrune_icon_map), kestrune_icon_map_size),
      B(image_logo),
      {B(image_pet0), B(image_pet1), B(image_pet2), B(image_pet3), B(image_pet4), B(image_pet5),
       B(image_pet6), B(image_pet7)},
      B(image_sky),
  };
#undef B
  return assets;
}
