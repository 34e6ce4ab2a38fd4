#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "state/texture_rules.h"

namespace {
// Counts the textures it frees, so a test sees when a rule lets one go.
class CountingTextureHost final : public TextureHost {
 public:
  Texture create(const std::uint8_t*, int width, int height) override { return {++last, width, height}; }
  void update(Texture& texture, const std::uint8_t*, int width, int height) override {
    texture.width = width;
    texture.height = height;
  }
  void destroy(const Texture& texture) override { destroyed.push_back(texture.id); }
  std::uint64_t last = 0;
  std::vector<std::uint64_t> destroyed;
};

struct Cache {
  std::shared_ptr<CountingTextureHost> host = std::make_shared<CountingTextureHost>();
  TextureCache cache;
  explicit Cache(std::initializer_list<std::string> names) {
    cache.host = host;
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    for (const auto& name : names) cache.put(name, pixel, 1, 1);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [name, texture] : cache.textures) out.push_back(name);
    return out;
  }
  // What a frame boundary frees.
  std::size_t freed_at_next_frame() {
    cache.free_retired();
    return host->destroyed.size();
  }
};

using Names = std::vector<std::string>;
}  // namespace

TEST(TextureRules, NameRulesKeepExactlyWhatTheirTestsAllow) {
  struct Case {
    const char* rule;
    void (*apply)(TextureCache&);
    Names before, kept;
  } cases[] = {
      {"drop_cached_textures",
       [](TextureCache& c) { drop_cached_textures(c); },
       {"pet", "pet0", "petunia", "pe", "logo", "logo2", "sky", "skyline"},
       {"logo", "pet", "pet0", "petunia", "sky"}},
      {"drop_camera_textures",
       [](TextureCache& c) { drop_camera_textures(c); },
       {"camera-", "camera-7", "cameras", "preview-frame", "self-screen", "self-camera", "screen"},
       {"cameras", "screen"}},
      {"drop_camera_textures_except [5]",
       [](TextureCache& c) {
         const std::int64_t keep[] = {5};
         drop_camera_textures_except(c, keep);
       },
       {"camera-5", "camera-+5", "camera-", "camera-05x", "camera-7", "camera--", "cameras"},
       {"camera-+5", "camera-5", "cameras"}},
      {"drop_camera_textures_except []",
       [](TextureCache& c) { drop_camera_textures_except(c, {}); },
       {"camera-5", "camera-1", "cameras"},
       {"cameras"}},
      {"drop_stream_textures_except [-3]",
       [](TextureCache& c) {
         const std::int64_t keep[] = {-3};
         drop_stream_textures_except(c, keep);
       },
       {"stream--3", "stream-3", "stream-99999999999999999999", "screen"},
       {"screen", "stream--3"}},
      {"drop_stream_textures",
       [](TextureCache& c) { drop_stream_textures(c); },
       {"screen", "screenshot", "self-screen", "stream-4", "stream-"},
       {"screenshot", "self-screen"}},
  };
  for (const auto& c : cases) {
    Cache cache(std::initializer_list<std::string>{});
    const std::uint8_t pixel[4] = {};
    for (const auto& name : c.before) cache.cache.put(name, pixel, 1, 1);
    c.apply(cache.cache);
    EXPECT_EQ(cache.names(), c.kept) << c.rule;
    EXPECT_EQ(cache.freed_at_next_frame(), c.before.size() - c.kept.size()) << c.rule;
  }
}

TEST(TextureRules, IdsAfterThePrefixParseStrictly) {
  EXPECT_EQ(texture_name_id("camera-5"), 5);
  EXPECT_EQ(texture_name_id("camera-+5"), 5);
  EXPECT_EQ(texture_name_id("camera--9223372036854775808"), INT64_MIN);
  EXPECT_EQ(texture_name_id("camera-9223372036854775807"), INT64_MAX);
  EXPECT_FALSE(texture_name_id("camera-9223372036854775808"));
  for (const char* bad : {"camera-", "camera-+", "camera--", "camera-05x", "camera- 5", "camera"})
    EXPECT_FALSE(texture_name_id(bad)) << bad;
}

TEST(TextureRules, KeyedPicturesAndRequestsGoOnlyWhenLongAndUnreferenced) {
  const std::string art(65, 'a'), other_art(65, 'b'), sixty_four(64, 'c'), file_id(40, 'f');
  Cache cache({art, other_art, sixty_four, "logo"});
  retain_media_textures(cache.cache, {art});
  EXPECT_EQ(cache.names(), (Names{art, sixty_four, "logo"}));
  retain_media_textures(cache.cache, {});
  EXPECT_EQ(cache.names(), (Names{sixty_four, "logo"}));
  EXPECT_EQ(cache.freed_at_next_frame(), 2u);

  cache.cache.art_requested = {art, other_art, file_id, "short"};
  retain_requested_images(cache.cache, {other_art});
  EXPECT_EQ(cache.cache.art_requested, (std::set<std::string>{other_art, file_id, "short"}));
  drop_40_char_entries(cache.cache);
  EXPECT_EQ(cache.cache.art_requested, (std::set<std::string>{other_art, "short"}));
  retain_requested_images(cache.cache, {});
  EXPECT_EQ(cache.cache.art_requested, (std::set<std::string>{"short"}));

  cache.cache.animations = {{"x", nullptr}, {"y", nullptr}};
  retain_animations_in_set(cache.cache, {"y"});
  EXPECT_EQ(cache.cache.animations.size(), 1u);
  retain_animations_in_set(cache.cache, {});
  EXPECT_TRUE(cache.cache.animations.empty());
}

TEST(TextureRules, ARemovedTextureIsFreedOnlyAfterTheFrameThatDrewIt) {
  Cache cache({"camera-7", "logo"});
  const std::uint64_t id = cache.cache.find("camera-7")->id;
  drop_camera_textures(cache.cache);
  EXPECT_FALSE(cache.cache.find("camera-7"));
  EXPECT_TRUE(cache.host->destroyed.empty()) << "the frame being built may still draw it";
  cache.cache.free_retired();
  EXPECT_EQ(cache.host->destroyed, (std::vector<std::uint64_t>{id}));
  cache.cache.free_retired();
  EXPECT_EQ(cache.host->destroyed.size(), 1u) << "freed once";

  // A name put again after its removal gets a new texture; the old one still goes.
  cache.cache.remove("logo");
  const std::uint8_t pixel[4] = {};
  const std::uint64_t fresh = cache.cache.put("logo", pixel, 1, 1).id;
  cache.cache.free_retired();
  EXPECT_NE(cache.host->destroyed.back(), fresh);
  EXPECT_TRUE(cache.cache.find("logo"));
}

TEST(TextureRules, ReactionsExpireAtThreeSeconds) {
  const Instant now = Instant(std::chrono::hours(10));
  std::unordered_map<std::int64_t, CallReaction> reactions = {
      {1, {"👍", now - std::chrono::milliseconds(2900)}},
      {2, {"🎉", now - std::chrono::milliseconds(3000)}},
      {3, {"🔥", now - std::chrono::seconds(9)}},
  };
  expire_call_reactions(reactions, now);
  ASSERT_EQ(reactions.size(), 1u);
  EXPECT_TRUE(reactions.contains(1));
}
