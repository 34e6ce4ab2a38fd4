// A built font atlas kept on disk: its pixels and every font's glyphs, keyed
// by everything the build reads (the font bytes, sizes, ranges and flags, the
// atlas settings, the toolkit's and FreeType's versions). Loading one skips
// rasterising every size of every family at start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct ImFontAtlas;

// The key of the atlas as its fonts are added (before it is built).
std::uint64_t font_atlas_key(const ImFontAtlas& atlas);

// A built atlas as bytes.
std::string serialize_font_atlas(const ImFontAtlas& atlas, std::uint64_t key);

// Restores a built atlas into `atlas`, which holds the same fonts added and is
// not built. False, with the atlas left unbuilt, when the bytes are not a
// whole atlas of this key.
bool restore_font_atlas(ImFontAtlas& atlas, std::string_view bytes, std::uint64_t key);

// The cache file of a key in `folder`.
std::filesystem::path font_atlas_cache_file(const std::filesystem::path& folder, std::uint64_t key);
