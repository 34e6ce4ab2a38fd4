#include "ui/fonts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "embedded.h"
#include "imgui.h"
#include "imgui_freetype.h"
#include "imgui_internal.h"
#include "platform/app_data.h"
#include "platform/local_files.h"
#include "ui/font_atlas_cache.h"
#include "ui/icon_list.h"
#include "ui/icon_map.h"
#include "ui/theme.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

namespace {
// Body text, captions and row titles use 12..19 px, so those are baked at
// every whole size; headings get two more steps.
constexpr float TEXT_LADDER[] = {12, 13, 14, 15, 16, 17, 18, 19, 22, 28};
// Icons are line art that scales down cleanly: three sizes, and only the
// icons the client draws (ui/icon_list.h), keep the atlas small.
constexpr float ICON_LADDER[] = {15, 19, 24};
// Emoji (about 1,400 outlines) are baked twice and shared by every text size:
// each text font gets the emoji glyphs of the nearest bake, scaled.
constexpr float EMOJI_BAKES[] = {16, 24};
// Symbols that neither Manrope nor the emoji font draw (the password dot,
// geometric shapes, arrows, check marks, the replacement character) come from
// DejaVu Sans, baked twice and shared like the emoji. Its letters are larger
// for the same line height, so the bakes are matched to Manrope's em.
constexpr float SYMBOL_BAKES[] = {14, 21};

// Latin, Cyrillic, punctuation and symbols. Only code points the font has are
// baked, and a merged font fills only what the fonts before it lack.
constexpr ImWchar TEXT_RANGES[] = {
    0x0020, 0x017F,  // Latin
    0x0400, 0x052F,  // Cyrillic
    0x2000, 0x206F,  // punctuation
    0x20A0, 0x20CF,  // currency
    0x2100, 0x22FF,  // letterlike, number forms, arrows, maths
    0xFFFD, 0xFFFD,  // replacement character
    0,
};
// Emoji, including the planes above U+FFFF. The toolkit does not join
// sequences: a flag shows as its two boxed letters, which beats a missing mark.
constexpr ImWchar EMOJI_RANGES[] = {
    0x2000,  0x2BFF,  // punctuation, symbols, dingbats, arrows
    0x3030,  0x3030,  0x303D, 0x303D, 0x3297, 0x3297, 0x3299, 0x3299, 0xFE0E, 0xFE0F,  // variation selectors
    0x1F000, 0x1FAFF,                                                                  // emoji planes
    0,
};
constexpr ImWchar SYMBOL_RANGES[] = {
    0x2010, 0x205E,  // punctuation
    0x2190, 0x21FF,  // arrows
    0x2212, 0x2219,  // minus, bullet operator
    0x2500, 0x2503,  // light and heavy lines (the quote bar)
    0x25A0, 0x25FF,  // geometric shapes, the black circle among them
    0x2605, 0x2606,  // stars
    0x2713, 0x2718,  // check marks and crosses
    0xFFFD, 0xFFFD,  // replacement character
    0,
};
// What the toolkit's password fields show for each character.
constexpr ImWchar PASSWORD_DOT = 0x25CF;
// Format characters inside emoji sequences (joiners, variation selectors):
// the toolkit does not combine them, so they must at least take no room
// instead of showing the missing-glyph mark.
constexpr ImWchar ZERO_WIDTH[] = {0x200B, 0x200C, 0x200D, 0x2060, 0xFE0E, 0xFE0F};

// Vertical-only hinting keeps Manrope's spacing while snapping stems. The
// emoji and icon outlines carry no hints of their own: the auto-hinter would
// triple the atlas build time and bend the line art, so they go unhinted.
constexpr unsigned int BUILDER_FLAGS = ImGuiFreeTypeBuilderFlags_LightHinting;
constexpr unsigned int OUTLINE_FLAGS = ImGuiFreeTypeBuilderFlags_NoHinting;

// The code points of the baked icons as glyph ranges, one range per icon.
// Built once; the atlas keeps the pointer for every rebuild.
const ImWchar* icon_ranges() {
  static const std::vector<ImWchar> ranges = [] {
    std::vector<ImWchar> codes;
    for (std::string_view name : BAKED_ICONS)
      if (char32_t code = icon_codepoint(name); code != ICON_NONE) codes.push_back(static_cast<ImWchar>(code));
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::vector<ImWchar> out;
    for (ImWchar c : codes) out.insert(out.end(), {c, c});
    out.push_back(0);
    return out;
  }();
  return ranges.data();
}

constexpr std::string_view REGULAR_NAME = "manrope";
constexpr std::string_view BOLD_NAME = "bold";
constexpr std::string_view EMOJI_NAME = "emoji";
constexpr std::string_view SYMBOLS_NAME = "symbols";
constexpr std::string_view ICONS_NAME = "icons";

struct InstalledFonts {
  std::vector<ImFont*> regular, bold, icons;
  int font_count = 0;
  ImFont* first = nullptr;
};

std::mutex g_registry_mutex;
std::unordered_map<const ImFontAtlas*, InstalledFonts> g_registry;

// An atlas freed and another allocated at the same address must not inherit
// the old entry, so an entry counts only while the atlas still holds its fonts.
const InstalledFonts* installed_fonts(const ImFontAtlas* atlas) {
  auto it = g_registry.find(atlas);
  if (it == g_registry.end()) return nullptr;
  const InstalledFonts& fonts = it->second;
  if (atlas->Fonts.Size != fonts.font_count || fonts.regular.empty() || !atlas->Fonts.contains(fonts.first)) {
    return nullptr;
  }
  return &fonts;
}

ImFontConfig font_config(std::string_view name, float size, bool merge, const ImWchar* ranges,
                         std::span<const std::uint8_t> bytes, unsigned int flags = BUILDER_FLAGS) {
  ImFontConfig config;
  config.FontData = const_cast<std::uint8_t*>(bytes.data());  // only read
  config.FontDataSize = static_cast<int>(bytes.size());
  config.FontDataOwnedByAtlas = false;
  config.FontNo = 0;
  config.SizePixels = size;
  config.MergeMode = merge;
  config.GlyphRanges = ranges;
  config.FontBuilderFlags = flags;
  std::snprintf(config.Name, sizeof(config.Name), "%.*s %g", static_cast<int>(name.size()), name.data(),
                static_cast<double>(size));
  return config;
}

std::string_view font_name(const ImFont* font) {
  if (font->ConfigData == nullptr) return {};
  std::string_view name = font->ConfigData[0].Name;
  return name.substr(0, name.find(' '));
}

std::span<const float> ladder(FontFamily family) {
  if (family == FontFamily::icons) return ICON_LADDER;
  return TEXT_LADDER;
}

std::size_t ladder_index(std::span<const float> sizes, float size) {
  // A hair of tolerance so 14.0001 (a computed size) still takes the 14 px font.
  auto it = std::lower_bound(sizes.begin(), sizes.end(), size - 0.01f);
  if (it == sizes.end()) return sizes.size() - 1;
  return static_cast<std::size_t>(it - sizes.begin());
}

// Gives `target` the glyphs of `bake` it lacks, scaled by `k` and put on its
// baseline. The glyphs point at the bake's pixels, so the atlas holds each
// shared glyph only once per bake.
void share_glyphs(ImFont& target, const ImFont& bake, float k) {
  const float bake_baseline = IM_ROUND(bake.Ascent);
  const float target_baseline = IM_ROUND(target.Ascent);
  for (const ImFontGlyph& g : bake.Glyphs) {
    if (target.FindGlyphNoFallback(static_cast<ImWchar>(g.Codepoint)) != nullptr) continue;
    target.AddGlyph(nullptr, static_cast<ImWchar>(g.Codepoint), g.X0 * k, (g.Y0 - bake_baseline) * k + target_baseline,
                    g.X1 * k, (g.Y1 - bake_baseline) * k + target_baseline, g.U0, g.V0, g.U1, g.V1, g.AdvanceX * k);
  }
}

void add_zero_width_marks(ImFont& target) {
  for (ImWchar c : ZERO_WIDTH) {
    const ImFontGlyph* existing = target.FindGlyphNoFallback(c);
    if (existing != nullptr && existing->AdvanceX == 0.0f && !existing->Visible) continue;
    target.AddGlyph(nullptr, c, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
}

// The largest cached atlas read back: the pixels of a 2048 x 8192 atlas and
// its glyphs.
constexpr std::size_t ATLAS_CACHE_MAX_BYTES = 24u << 20;

bool restore_cached_atlas(ImFontAtlas* atlas, const std::filesystem::path& folder, std::uint64_t key) {
  if (folder.empty()) return false;
  LocalRead cached = read_small_file(font_atlas_cache_file(folder, key), ATLAS_CACHE_MAX_BYTES);
  return cached.status == LocalReadStatus::read && restore_font_atlas(*atlas, cached.bytes, key);
}

// Keeps the freshly built atlas for the next start, in place of any older one.
void cache_atlas(const ImFontAtlas* atlas, const std::filesystem::path& folder, std::uint64_t key) {
  if (folder.empty() || prepare_private_folder(folder) != FolderCheck::ready) return;
  const std::filesystem::path file = font_atlas_cache_file(folder, key);
  if (!write_file_atomically(file, serialize_font_atlas(*atlas, key))) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path() != file && name.rfind("font-atlas-", 0) == 0 && entry.path().extension() == ".bin")
      std::filesystem::remove(entry.path(), ec);
  }
}

bool in_ranges(const ImWchar* ranges, unsigned int c) {
  if (ranges == nullptr) return false;
  for (; ranges[0] != 0; ranges += 2) {
    if (c >= ranges[0] && c <= ranges[1]) return true;
  }
  return false;
}

// One FreeType face per embedded file, for reading metrics the builder drops.
class Faces {
 public:
  Faces() { ok_ = FT_Init_FreeType(&library_) == 0; }
  ~Faces() {
    for (auto& [data, face] : faces_) FT_Done_Face(face);
    if (ok_) FT_Done_FreeType(library_);
  }
  Faces(const Faces&) = delete;
  Faces& operator=(const Faces&) = delete;

  // The face of `config`'s file sized as the builder sizes it (the pixel
  // height is the line from ascender to descender), or null.
  FT_Face sized(const ImFontConfig& config) {
    FT_Face face = open(config);
    if (face == nullptr) return nullptr;
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(static_cast<std::uint32_t>(config.SizePixels)) * 64;
    if (FT_Request_Size(face, &request) != 0) return nullptr;
    return face;
  }
  // Line height (ascender to descender) per em of `config`'s file; 0 when unreadable.
  float line_per_em(const ImFontConfig& config) {
    FT_Face face = open(config);
    if (face == nullptr || face->units_per_EM == 0) return 0.0f;
    return static_cast<float>(face->ascender - face->descender) / static_cast<float>(face->units_per_EM);
  }

 private:
  FT_Face open(const ImFontConfig& config) {
    if (!ok_ || config.FontData == nullptr) return nullptr;
    auto it = faces_.find(config.FontData);
    if (it != faces_.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_, static_cast<const FT_Byte*>(config.FontData), config.FontDataSize, config.FontNo,
                           &face) != 0) {
      face = nullptr;
    }
    faces_.emplace(config.FontData, face);
    return face;
  }

  FT_Library library_ = nullptr;
  bool ok_ = false;
  std::unordered_map<const void*, FT_Face> faces_;
};

// FreeType's builder stores each advance rounded up to a whole pixel of the
// baked size (hinted advances are whole pixels, and it takes their ceiling).
// Scaled to a size between bakes, those errors add up along a line and land
// unevenly between letters; a narrow space can lose a third of its width.
// The light hinting used here moves outlines only vertically, so the
// outline's own advance is exact for the baked bitmaps: use it.
void use_exact_advances(ImFont& font, Faces& faces) {
  // The sources of one font share its pixel height, so sizing a file's face
  // once for the font holds for all of them.
  std::vector<FT_Face> sized(static_cast<std::size_t>(font.ConfigDataCount), nullptr);
  for (int i = 0; i < font.ConfigDataCount; ++i) sized[i] = faces.sized(font.ConfigData[i]);
  for (ImFontGlyph& glyph : font.Glyphs) {
    // The builder takes each code point from the first source that has it.
    for (int i = 0; i < font.ConfigDataCount; ++i) {
      if (sized[i] == nullptr || !in_ranges(font.ConfigData[i].GlyphRanges, glyph.Codepoint)) continue;
      const FT_UInt index = FT_Get_Char_Index(sized[i], glyph.Codepoint);
      if (index == 0) continue;
      FT_Fixed advance = 0;
      if (FT_Get_Advance(sized[i], index, FT_LOAD_NO_HINTING, &advance) == 0) {
        glyph.AdvanceX = static_cast<float>(advance) / 65536.0f;
      }
      break;
    }
  }
  // The fallback is chosen anew from the glyphs, as a restored atlas chooses it.
  font.FallbackChar = static_cast<ImWchar>(-1);
  font.BuildLookupTable();
}

// The smallest bake whose text size is not much smaller than `size`, else the largest.
const ImFont* bake_for(const std::vector<std::pair<const ImFont*, float>>& bakes, float size) {
  for (const auto& [bake, text_size] : bakes) {
    if (text_size >= size * 0.9f) return bake;
  }
  return bakes.back().first;
}

// FreeType's builder with exact advances, then the emoji and symbol sharing,
// so that any rebuild of the atlas (a renderer re-creating its texture) keeps
// them in the text fonts.
bool build_atlas(ImFontAtlas* atlas) {
  // A start with the same fonts, sizes and toolkit reads the atlas back
  // instead of rasterising it again.
  const std::uint64_t key = font_atlas_key(*atlas);
  const std::filesystem::path folder = cache_folder();
  if (restore_cached_atlas(atlas, folder, key)) return true;
  if (!ImGuiFreeType::GetBuilderForFreeType()->FontBuilder_Build(atlas)) return false;
  Faces faces;
  for (ImFont* font : atlas->Fonts) {
    if (font_name(font) != ICONS_NAME) use_exact_advances(*font, faces);
  }
  // Each bake with the text size it matches: emoji by line height, symbols by em.
  std::vector<std::pair<const ImFont*, float>> emoji, symbols;
  float text_line_per_em = 0.0f;
  for (const ImFont* font : atlas->Fonts) {
    if (font_name(font) == REGULAR_NAME && text_line_per_em == 0.0f)
      text_line_per_em = faces.line_per_em(font->ConfigData[0]);
  }
  for (const ImFont* font : atlas->Fonts) {
    const std::string_view name = font_name(font);
    if (name == EMOJI_NAME) emoji.emplace_back(font, font->FontSize);
    if (name == SYMBOLS_NAME && text_line_per_em > 0.0f) {
      const float own = faces.line_per_em(font->ConfigData[0]);
      if (own > 0.0f) symbols.emplace_back(font, font->FontSize * text_line_per_em / own);
    }
  }
  const auto by_size = [](const auto& a, const auto& b) { return a.second < b.second; };
  std::sort(emoji.begin(), emoji.end(), by_size);
  std::sort(symbols.begin(), symbols.end(), by_size);
  for (ImFont* font : atlas->Fonts) {
    std::string_view name = font_name(font);
    if (name != REGULAR_NAME && name != BOLD_NAME) continue;
    // Emoji first, so a pictograph keeps its emoji face where both have it.
    for (const auto* list : {&emoji, &symbols}) {
      if (list->empty()) continue;
      const ImFont* bake = bake_for(*list, font->FontSize);
      const float text_size =
          std::find_if(list->begin(), list->end(), [&](const auto& e) { return e.first == bake; })->second;
      share_glyphs(*font, *bake, font->FontSize / text_size);
    }
    add_zero_width_marks(*font);
    // Choose the fallback again: the shared symbols bring the replacement
    // character, which stands for a missing glyph better than "?".
    font->FallbackChar = static_cast<ImWchar>(-1);
    font->BuildLookupTable();
  }
  cache_atlas(atlas, folder, key);
  return true;
}

const ImFontBuilderIO EMOJI_SHARING_BUILDER{build_atlas};

void add_families(ImFontAtlas& atlas, InstalledFonts& fonts) {
  const EmbeddedAssets& assets = embedded_assets();
  for (float size : TEXT_LADDER) {
    ImFontConfig regular = font_config(REGULAR_NAME, size, false, TEXT_RANGES, assets.font_manrope);
    fonts.regular.push_back(atlas.AddFont(&regular));

    // Bold falls back to the regular weight for what the bold file lacks.
    ImFontConfig bold = font_config(BOLD_NAME, size, false, TEXT_RANGES, assets.font_bold);
    ImFontConfig fallback = font_config(REGULAR_NAME, size, true, TEXT_RANGES, assets.font_manrope);
    fonts.bold.push_back(atlas.AddFont(&bold));
    atlas.AddFont(&fallback);
  }
  for (float size : EMOJI_BAKES) {
    ImFontConfig emoji = font_config(EMOJI_NAME, size, false, EMOJI_RANGES, assets.font_emoji, OUTLINE_FLAGS);
    atlas.AddFont(&emoji);
  }
  for (float size : SYMBOL_BAKES) {
    ImFontConfig symbols = font_config(SYMBOLS_NAME, size, false, SYMBOL_RANGES, assets.font_symbols);
    atlas.AddFont(&symbols);
  }
  for (float size : ICON_LADDER) {
    ImFontConfig icons = font_config(ICONS_NAME, size, false, icon_ranges(), assets.font_icons, OUTLINE_FLAGS);
    fonts.icons.push_back(atlas.AddFont(&icons));
  }
}

const std::vector<ImFont*>* family_list(const InstalledFonts& fonts, FontFamily family) {
  switch (family) {
    case FontFamily::regular:
      return &fonts.regular;
    case FontFamily::bold:
      return &fonts.bold;
    case FontFamily::icons:
      return &fonts.icons;
  }
  return &fonts.regular;
}
}  // namespace

void install_fonts(ImGuiContext* context) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* atlas = io.Fonts;
  {
    std::lock_guard lock(g_registry_mutex);
    const InstalledFonts* fonts = installed_fonts(atlas);
    if (fonts == nullptr) {
      InstalledFonts added;
      atlas->FontBuilderIO = &EMOJI_SHARING_BUILDER;
      atlas->FontBuilderFlags = 0;  // each font carries its own hinting choice
      // Near-square pages pack fastest and stay within every GL 3 driver's limit.
      atlas->TexDesiredWidth = 2048;
      atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
      add_families(*atlas, added);
      atlas->Build();
      added.font_count = atlas->Fonts.Size;
      added.first = added.regular.front();
      fonts = &(g_registry[atlas] = std::move(added));
    }
    io.FontDefault = fonts->regular[ladder_index(TEXT_LADDER, BODY_TEXT_SIZE)];
  }
  build_base_style(context->Style);
  ImGui::SetCurrentContext(previous);
}

std::span<const float> font_ladder(FontFamily family) { return ladder(family); }

float ladder_size_for(FontFamily family, float size) { return ladder(family)[ladder_index(ladder(family), size)]; }

ImFont* family_font(FontFamily family, float size) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context == nullptr) return nullptr;
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  std::lock_guard lock(g_registry_mutex);
  const InstalledFonts* fonts = installed_fonts(atlas);
  if (fonts == nullptr) return ImGui::GetFont();
  return (*family_list(*fonts, family))[ladder_index(ladder(family), size)];
}

ImVec2 measure_text(FontFamily family, float size, std::string_view text) {
  ImFont* font = family_font(family, size);
  if (font == nullptr || text.empty()) return ImVec2(0, text.empty() ? size : 0);
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

namespace {
thread_local std::vector<DrawnText>* t_recorder = nullptr;
}  // namespace

void set_drawn_text_recorder(std::vector<DrawnText>* recorder) { t_recorder = recorder; }

void record_drawn_text(FontFamily family, float size, ImVec2 pos, ImU32 color, std::string_view text) {
  if (t_recorder != nullptr) t_recorder->push_back(DrawnText{std::string(text), family, size, pos, color});
}

void draw_text(ImDrawList* draw_list, FontFamily family, float size, ImVec2 pos, ImU32 color, std::string_view text,
               float wrap_width) {
  if (draw_list == nullptr || text.empty()) return;
  ImFont* font = family_font(family, size);
  if (font == nullptr) return;
  record_drawn_text(family, size, pos, color, text);
  draw_list->AddText(font, size, pos, color, text.data(), text.data() + text.size(), wrap_width);
}

FontScope::FontScope(FontFamily family, float size) : font_(family_font(family, size)), saved_scale_(1.0f) {
  if (font_ == nullptr) return;
  saved_scale_ = font_->Scale;
  // PushFont derives the current size from the font's own size times Scale;
  // restoring Scale before PopFont lets nested scopes of one font unwind right.
  font_->Scale = size / font_->FontSize;
  ImGui::PushFont(font_);
}

FontScope::~FontScope() {
  if (font_ == nullptr) return;
  font_->Scale = saved_scale_;
  ImGui::PopFont();
}

PasswordDotScope::PasswordDotScope(bool active) {
  if (!active || ImGui::GetCurrentContext() == nullptr) return;
  ImFont* font = ImGui::GetFont();
  const ImFontGlyph* dot = font->FindGlyphNoFallback(PASSWORD_DOT);
  const ImFontGlyph* star = font->FindGlyphNoFallback('*');
  if (dot == nullptr || star == nullptr) return;
  star_ = const_cast<ImFontGlyph*>(star);  // a glyph of our own atlas
  saved_ = *star_;
  ImFontGlyph lent = *dot;
  lent.Codepoint = '*';
  *star_ = lent;
}

PasswordDotScope::~PasswordDotScope() {
  if (star_ != nullptr) *star_ = saved_;
}