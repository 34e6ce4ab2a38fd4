/*
 * Saves a built font atlas as bytes and restores it, so that glyphs need not be rasterized again.
 * font_atlas_key hashes the inputs of the build and names the cache file; serialize_font_atlas
 * writes a header and payload, and restore_font_atlas accepts them only for the same key. The
 * atlas given to restore must already have its fonts and configs added, because only the build's
 * results are stored. Values are written as raw memory, so the writing and reading order must
 * match field for field.
 */
#include "ui/font_atlas_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <map>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

namespace {
// Bumped whenever the layout below changes.
constexpr std::uint64_t FORMAT_VERSION = 1;
constexpr char MAGIC[8] = {'K', 'S', 'A', 'T', 'L', 'A', 'S', '1'};

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ull;

// FNV-1a: each byte is XORed in before the multiplication. Passing the previous result as `h`
// chains several values into one hash, so their order matters.
std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * FNV_PRIME;
  return h;
}
// Hashes the object's memory, so use it for plain values without padding or pointers; either would
// change the hash for equal content.
template <class T>
std::uint64_t fnv_value(std::uint64_t h, const T& value) {
  return fnv(h, &value, sizeof value);
}

class Writer {
 public:
  template <class T>
  void value(const T& v) {
    bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void raw(const void* data, std::size_t size) { bytes_.append(static_cast<const char*>(data), size); }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads copy out of the view and advance `at_` only on success. The view's bytes must outlive the
// reader.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  template <class T>
  bool value(T& v) {
    return raw(&v, sizeof v);
  }
  bool raw(void* out, std::size_t size) {
    // `at_` never passes the end, so the subtraction cannot wrap, whereas adding `size` to `at_`
    // could overflow.
    if (bytes_.size() - at_ < size) return false;
    std::memcpy(out, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The configs that make each font, in the atlas's font order.
std::vector<std::vector<ImFontConfig*>> configs_by_font(ImFontAtlas& atlas) {
  std::vector<std::vector<ImFontConfig*>> out(static_cast<std::size_t>(atlas.Fonts.Size));
  for (ImFontConfig& config : atlas.ConfigData)
    for (int i = 0; i < atlas.Fonts.Size; ++i)
      if (config.DstFont == atlas.Fonts[i]) out[static_cast<std::size_t>(i)].push_back(&config);
  return out;
}

// Largest atlas accepted from disk: a side of 16384 texels.
constexpr int MAX_SIDE = 16384;
constexpr int MAX_GLYPHS = 0xFFFF;
}  // namespace

// Whatever changes the built atlas has to enter this hash, or a file made with other settings
// would be taken as matching. A new config field that affects glyphs needs a line here.
std::uint64_t font_atlas_key(const ImFontAtlas& atlas) {
  std::uint64_t h = fnv_value(FNV_OFFSET, FORMAT_VERSION);
  h = fnv(h, IMGUI_VERSION, sizeof IMGUI_VERSION);
  const int freetype[3] = {FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH};
  h = fnv(h, freetype, sizeof freetype);
  // Glyphs are stored as raw structs, so a build with another glyph or character size must get
  // another key.
  h = fnv_value(h, sizeof(ImFontGlyph));
  h = fnv_value(h, sizeof(ImWchar));
  h = fnv_value(h, atlas.Flags);
  h = fnv_value(h, atlas.TexDesiredWidth);
  h = fnv_value(h, atlas.TexGlyphPadding);
  h = fnv_value(h, atlas.FontBuilderFlags);
  h = fnv_value(h, atlas.Fonts.Size);
  // The same font file backs many configs: its bytes are read once.
  std::map<const void*, std::uint64_t> data_hashes;
  for (const ImFontConfig& c : atlas.ConfigData) {
    auto [it, fresh] = data_hashes.try_emplace(c.FontData, 0);
    // The hash covers the font's content instead of its address, which differs between runs; the
    // map avoids hashing the same buffer again for the next config.
    if (fresh) it->second = fnv(FNV_OFFSET, c.FontData, static_cast<std::size_t>(c.FontDataSize));
    h = fnv_value(h, it->second);
    // The target font is a pointer too, so its position in the atlas stands for it.
    int font_index = atlas.Fonts.index_from_ptr(atlas.Fonts.find(c.DstFont));
    h = fnv_value(h, font_index);
    h = fnv_value(h, c.FontDataSize);
    h = fnv_value(h, c.FontNo);
    h = fnv_value(h, c.SizePixels);
    h = fnv_value(h, c.OversampleH);
    h = fnv_value(h, c.OversampleV);
    h = fnv_value(h, c.PixelSnapH);
    h = fnv_value(h, c.GlyphExtraSpacing);
    h = fnv_value(h, c.GlyphOffset);
    h = fnv_value(h, c.GlyphMinAdvanceX);
    h = fnv_value(h, c.GlyphMaxAdvanceX);
    h = fnv_value(h, c.MergeMode);
    h = fnv_value(h, c.FontBuilderFlags);
    h = fnv_value(h, c.RasterizerMultiply);
    h = fnv_value(h, c.EllipsisChar);
    // The ranges are a zero-terminated list; a null pointer adds nothing to the hash.
    for (const ImWchar* r = c.GlyphRanges; r && *r; ++r) h = fnv_value(h, *r);
  }
  return h;
}

// The payload holds the size, one byte per texel, the custom rectangles' positions, then each
// font's metrics and glyphs. The atlas must already be built with its alpha pixels present.
std::string serialize_font_atlas(const ImFontAtlas& atlas, std::uint64_t key) {
  Writer w;
  w.value(atlas.TexWidth);
  w.value(atlas.TexHeight);
  w.raw(atlas.TexPixelsAlpha8, static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight));
  w.value(atlas.CustomRects.Size);
  for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
    w.value(r.X);
    w.value(r.Y);
  }
  w.value(atlas.Fonts.Size);
  for (const ImFont* font : atlas.Fonts) {
    w.value(font->Ascent);
    w.value(font->Descent);
    w.value(font->MetricsTotalSurface);
    w.value(font->Glyphs.Size);
    w.raw(font->Glyphs.Data, sizeof(ImFontGlyph) * static_cast<std::size_t>(font->Glyphs.Size));
  }
  std::string payload = w.take();
  // The header is written last because it needs the payload's length and checksum. It takes 32
  // bytes: 8 of magic and three 64-bit numbers.
  Writer head;
  head.raw(MAGIC, sizeof MAGIC);
  head.value(key);
  head.value(static_cast<std::uint64_t>(payload.size()));
  head.value(fnv(FNV_OFFSET, payload.data(), payload.size()));
  return head.take() + payload;
}

bool restore_font_atlas(ImFontAtlas& atlas, std::string_view bytes, std::uint64_t key) {
  Reader head(bytes);
  char magic[sizeof MAGIC];
  std::uint64_t stored_key = 0, size = 0, checksum = 0;
  if (!head.raw(magic, sizeof magic) || std::memcmp(magic, MAGIC, sizeof MAGIC) != 0) return false;
  if (!head.value(stored_key) || stored_key != key || !head.value(size) || !head.value(checksum)) return false;
  // The reads above succeeded, so at least 32 bytes exist and substr cannot throw; a file with an
  // empty payload gives an empty view.
  std::string_view payload = bytes.substr(sizeof MAGIC + 3 * sizeof(std::uint64_t));
  if (payload.size() != size || fnv(FNV_OFFSET, payload.data(), payload.size()) != checksum) return false;

  // Everything is read and checked before the atlas is touched.
  Reader r(payload);
  int width = 0, height = 0;
  // Both sides are bounded before they are multiplied, so the pixel buffer is at most 16384 *
  // 16384 = 268435456 bytes.
  if (!r.value(width) || !r.value(height) || width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE)
    return false;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (!r.raw(pixels.data(), pixels.size())) return false;
  int rect_count = 0;
  if (!r.value(rect_count) || rect_count < 0 || rect_count > 64) return false;
  std::vector<std::pair<unsigned short, unsigned short>> rects(static_cast<std::size_t>(rect_count));
  for (auto& [x, y] : rects)
    if (!r.value(x) || !r.value(y)) return false;
  int font_count = 0;
  // Fonts are matched by position, so the count must equal that of the atlas being filled.
  if (!r.value(font_count) || font_count != atlas.Fonts.Size) return false;
  struct SavedFont {
    float ascent = 0, descent = 0;
    int surface = 0;
    std::vector<ImFontGlyph> glyphs;
  };
  std::vector<SavedFont> fonts(static_cast<std::size_t>(font_count));
  for (SavedFont& f : fonts) {
    int glyphs = 0;
    if (!r.value(f.ascent) || !r.value(f.descent) || !r.value(f.surface) || !r.value(glyphs)) return false;
    if (glyphs <= 0 || glyphs > MAX_GLYPHS) return false;
    f.glyphs.resize(static_cast<std::size_t>(glyphs));
    if (!r.raw(f.glyphs.data(), sizeof(ImFontGlyph) * f.glyphs.size())) return false;
    // The lookup tables built at the end are sized by the highest codepoint, so a value out of
    // range is refused here.
    for (const ImFontGlyph& g : f.glyphs)
      if (g.Codepoint > IM_UNICODE_CODEPOINT_MAX) return false;
  }
  // Leftover bytes mean the payload was not laid out as read, so it is refused although the
  // checksum matched.
  if (!r.done()) return false;

  auto configs = configs_by_font(atlas);
  // Setting up a font below needs its first config, so a font without one cannot be restored.
  for (const auto& list : configs)
    if (list.empty()) return false;
  // This registers the toolkit's own rectangles, such as the one for mouse cursors, so the saved
  // count can be compared only afterwards.
  ImFontAtlasBuildInit(&atlas);
  if (atlas.CustomRects.Size != rect_count) return false;
  for (int i = 0; i < rect_count; ++i) {
    atlas.CustomRects[i].X = rects[static_cast<std::size_t>(i)].first;
    atlas.CustomRects[i].Y = rects[static_cast<std::size_t>(i)].second;
  }
  atlas.TexWidth = width;
  atlas.TexHeight = height;
  // Turns texels into texture coordinates; for a width of 1024 the factor is 1/1024.
  atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
  // The atlas later releases its pixels with the toolkit's allocator, so they must come from it
  // and not from the vector.
  atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixels.size()));
  std::memcpy(atlas.TexPixelsAlpha8, pixels.data(), pixels.size());
  for (int i = 0; i < font_count; ++i) {
    ImFont* font = atlas.Fonts[i];
    const SavedFont& saved = fonts[static_cast<std::size_t>(i)];
    // Must run before the glyphs are copied, because setting up a font clears its previous output.
    // The first config is the font's base one; those merged into it follow.
    ImFontAtlasBuildSetupFont(&atlas, font, configs[static_cast<std::size_t>(i)].front(), saved.ascent, saved.descent);
    font->Glyphs.resize(static_cast<int>(saved.glyphs.size()));
    std::memcpy(font->Glyphs.Data, saved.glyphs.data(), sizeof(ImFontGlyph) * saved.glyphs.size());
    font->MetricsTotalSurface = saved.surface;
    // Only glyphs were restored, so this flag makes the finishing step rebuild the character
    // lookup.
    font->DirtyLookupTables = true;
  }
  // Needs the size, pixels and rectangle positions set above, as it draws the toolkit's own shapes
  // into the texture and then builds the lookup tables.
  ImFontAtlasBuildFinish(&atlas);
  return true;
}

// The key is padded to 16 hex digits, so 255 gives "font-atlas-00000000000000ff.bin". That is 31
// characters plus the terminator, within the 40-byte buffer.
std::filesystem::path font_atlas_cache_file(const std::filesystem::path& folder, std::uint64_t key) {
  char name[40];
  std::snprintf(name, sizeof name, "font-atlas-%016llx.bin", static_cast<unsigned long long>(key));
  return folder / name;
}
