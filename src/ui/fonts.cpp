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
    0x2000, 0x2BFF,    // punctuation, symbols, dingbats, arrows
    0x3030, 0x3030, 0x303D, 0x303D, 0x3297, 0x3297, 0x3299, 0x3299,
    0xFE0E, 0xFE0F,    // variation selectors
    0x1F000, 0x1FAFF,  // emoji planes
    0,
};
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

// Gives `target` the emoji of `bake` it lacks, scaled to its size and put on
// its baseline. The glyphs point at the bake's pixels, so the atlas holds
// each emoji only once per bake.
void share_emoji(ImFont& target, const ImFont& bake) {
  const float k = target.FontSize / bake.FontSize;
  const float bake_baseline = IM_ROUND(bake.Ascent);
  const float target_baseline = IM_ROUND(target.Ascent);
  for (const ImFontGlyph& g : bake.Glyphs) {
    if (target.FindGlyphNoFallback(static_cast<ImWchar>(g.Codepoint)) != nullptr) continue;
    target.AddGlyph(nullptr, static_cast<ImWchar>(g.Codepoint), g.X0 * k,
                    (g.Y0 - bake_baseline) * k + target_baseline, g.X1 * k,
                    (g.Y1 - bake_baseline) * k + target_baseline, g.U0, g.V0, g.U1, g.V1, g.AdvanceX * k);
  }
  for (ImWchar c : ZERO_WIDTH) {
    const ImFontGlyph* existing = target.FindGlyphNoFallback(c);
    if (existing != nullptr && existing->AdvanceX == 0.0f && !existing->Visible) continue;
    target.AddGlyph(nullptr, c, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  target.BuildLookupTable();
}

// FreeType's builder followed by the emoji sharing, so that any rebuild of the
// atlas (a renderer re-creating its texture) keeps the emoji in the text fonts.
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

bool build_atlas(ImFontAtlas* atlas) {
  // A start with the same fonts, sizes and toolkit reads the atlas back
  // instead of rasterising it again.
  const std::uint64_t key = font_atlas_key(*atlas);
  const std::filesystem::path folder = cache_folder();
  if (restore_cached_atlas(atlas, folder, key)) return true;
  if (!ImGuiFreeType::GetBuilderForFreeType()->FontBuilder_Build(atlas)) return false;
  std::vector<const ImFont*> bakes;
  for (const ImFont* font : atlas->Fonts) {
    if (font_name(font) == EMOJI_NAME) bakes.push_back(font);
  }
  if (bakes.empty()) {
    cache_atlas(atlas, folder, key);
    return true;
  }
  std::sort(bakes.begin(), bakes.end(), [](const ImFont* a, const ImFont* b) { return a->FontSize < b->FontSize; });
  for (ImFont* font : atlas->Fonts) {
    std::string_view name = font_name(font);
    if (name != REGULAR_NAME && name != BOLD_NAME) continue;
    // The smallest bake not much smaller than the text, else the largest.
    const ImFont* bake = bakes.back();
    for (const ImFont* candidate : bakes) {
      if (candidate->FontSize >= font->FontSize * 0.9f) {
        bake = candidate;
        break;
      }
    }
    share_emoji(*font, *bake);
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
  for (float size : ICON_LADDER) {
    ImFontConfig icons = font_config(ICONS_NAME, size, false, icon_ranges(), assets.font_icons, OUTLINE_FLAGS);
    fonts.icons.push_back(atlas.AddFont(&icons));
  }
}

const std::vector<ImFont*>* family_list(const InstalledFonts& fonts, FontFamily family) {
  switch (family) {
    case FontFamily::regular: return &fonts.regular;
    case FontFamily::bold: return &fonts.bold;
    case FontFamily::icons: return &fonts.icons;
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
