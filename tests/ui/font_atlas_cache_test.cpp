#include "ui/font_atlas_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <fstream>
#include <memory>
#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "platform/app_data.h"
#include "ui/fonts.h"

namespace {
namespace fs = std::filesystem;

// A context of its own on an atlas of its own, with the client's fonts
// installed (built, or read back from the cache).
struct OwnAtlas {
  std::unique_ptr<ImFontAtlas> atlas = std::make_unique<ImFontAtlas>();
  ImGuiContext* context = ImGui::CreateContext(atlas.get());
  OwnAtlas() { install_fonts(context); }
  ~OwnAtlas() { ImGui::DestroyContext(context); }
};

// The cache folder of this test, restored afterwards.
class FontAtlasCache : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("XDG_CACHE_HOME")) saved_ = old;
    root_ = fs::temp_directory_path() / ("kestrune-atlas-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    ::setenv("XDG_CACHE_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_) ::setenv("XDG_CACHE_HOME", saved_->c_str(), 1);
    else ::unsetenv("XDG_CACHE_HOME");
    fs::remove_all(root_);
  }
  fs::path only_cache_file() const {
    fs::path found;
    int count = 0;
    for (const auto& e : fs::directory_iterator(cache_folder())) {
      found = e.path();
      ++count;
    }
    EXPECT_EQ(count, 1);
    return found;
  }
  fs::path root_;
  std::optional<std::string> saved_;
};

void expect_same_atlas(const ImFontAtlas& a, const ImFontAtlas& b) {
  ASSERT_EQ(a.TexWidth, b.TexWidth);
  ASSERT_EQ(a.TexHeight, b.TexHeight);
  ASSERT_TRUE(a.TexPixelsAlpha8 && b.TexPixelsAlpha8);
  EXPECT_EQ(0, std::memcmp(a.TexPixelsAlpha8, b.TexPixelsAlpha8, static_cast<std::size_t>(a.TexWidth) * a.TexHeight));
  EXPECT_EQ(a.TexUvWhitePixel.x, b.TexUvWhitePixel.x);
  EXPECT_EQ(a.TexUvWhitePixel.y, b.TexUvWhitePixel.y);
  EXPECT_EQ(0, std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines));
  ASSERT_EQ(a.Fonts.Size, b.Fonts.Size);
  for (int i = 0; i < a.Fonts.Size; ++i) {
    const ImFont& x = *a.Fonts[i];
    const ImFont& y = *b.Fonts[i];
    EXPECT_EQ(x.FontSize, y.FontSize);
    EXPECT_EQ(x.Ascent, y.Ascent);
    EXPECT_EQ(x.Descent, y.Descent);
    EXPECT_EQ(x.FallbackAdvanceX, y.FallbackAdvanceX);
    EXPECT_EQ(x.EllipsisChar, y.EllipsisChar);
    ASSERT_EQ(x.Glyphs.Size, y.Glyphs.Size) << i;
    EXPECT_EQ(0, std::memcmp(x.Glyphs.Data, y.Glyphs.Data, sizeof(ImFontGlyph) * x.Glyphs.Size)) << i;
    EXPECT_EQ(x.FindGlyph(U'Ж') - x.Glyphs.Data, y.FindGlyph(U'Ж') - y.Glyphs.Data);
  }
}
}  // namespace

TEST_F(FontAtlasCache, ASecondStartReadsTheAtlasBackExactlyAsItWasBuilt) {
  OwnAtlas built;  // nothing cached yet: a full build, then kept
  fs::path file = only_cache_file();
  EXPECT_EQ(fs::status(cache_folder()).permissions() & fs::perms::all, fs::perms::owner_all);

  OwnAtlas read_back;
  expect_same_atlas(*built.atlas, *read_back.atlas);
  EXPECT_EQ(only_cache_file(), file);
}

TEST_F(FontAtlasCache, ADamagedOrForeignFileIsRebuiltAndReplaced) {
  std::string good;
  {
    OwnAtlas built;
    std::ifstream in(only_cache_file(), std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  OwnAtlas reference;
  const std::uint64_t key = font_atlas_key(*reference.atlas);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"one flipped pixel",
       [&] {
         auto b = good;
         b[b.size() / 2] ^= 0x40;
         return b;
       }()},
      {"cut short", good.substr(0, good.size() - 100)},
      {"longer", good + "x"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    ImFontAtlas untouched;
    EXPECT_FALSE(restore_font_atlas(untouched, c.bytes, key)) << c.what;
    EXPECT_FALSE(untouched.TexReady) << c.what;

    { std::ofstream(only_cache_file(), std::ios::binary | std::ios::trunc) << c.bytes; }
    OwnAtlas rebuilt;
    expect_same_atlas(*reference.atlas, *rebuilt.atlas);
    std::ifstream in(only_cache_file(), std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(now, good) << c.what << ": the rebuilt atlas is kept again";
  }
  // A file of another key (other fonts, sizes or toolkit) is never taken.
  ImFontAtlas other;
  EXPECT_FALSE(restore_font_atlas(other, good, key + 1));
}
