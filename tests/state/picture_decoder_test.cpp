// Pictures for textures: decoded on their own thread within the limits of
// the name they are kept under, failures remembered so a bad picture is not
// decoded again every frame it is drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/image_test_files.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/picture_decoder.h"
#include "app/temp_app_data.h"
#include "state/fake_controls.h"

using namespace std::chrono_literals;
using namespace test_images;

namespace {
const std::string MEDIA_NAME(40, 'm');
const std::string ART_NAME = "a" + std::string(64, 'k');

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[v & 63] : '=';
  }
  return out;
}

// A PNG whose last row is missing from its pixel data.
std::vector<std::uint8_t> short_png() { return crafted_png(64, 64, 0, 8, deflated_zeros(64 * 65 - 65)); }
// A valid grey picture of 8192 x 8192: about 65 KB of file.
std::vector<std::uint8_t> huge_png() { return crafted_png(8192, 8192, 0, 8, deflated_zeros(8192ull * 8193)); }

std::unique_ptr<AppState> record(bool off_thread) {
  BuildContext context;
  install_fake_controls(context.controls);
  context.install_fonts = false;
  context.decode_pictures_off_thread = off_thread;
  return build_app(std::move(context));
}

// Takes interface events until one is the picture `name`, and applies it.
bool apply_picture(AppState& app, const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto event = app.event_rx.try_recv()) {
      if (auto* picture = std::get_if<DecodedPictureEvent>(&*event); picture && picture->name == name) {
        apply_decoded_picture(app, std::move(*picture));
        return true;
      }
      continue;
    }
    std::this_thread::sleep_for(2ms);
  }
  return false;
}
}  // namespace

TEST(PictureDecoding, EachNameKindHasItsOwnPixelLimit) {
  const auto huge = huge_png();
  ASSERT_LT(huge.size(), 100'000u);
  const auto wide = png(3000, 1000, 4, pattern_rgba(3000, 1000));
  const auto tall_photo = png(4000, 3000, 3, std::vector<std::uint8_t>(4000 * 3000 * 3, 90));
  struct Case {
    const char* what;
    std::string name;
    const std::vector<std::uint8_t>* bytes;
    int width, height;  // 0: refused
  };
  const auto broken = short_png();
  const Case cases[] = {
      {"a 8192² picture as an emote", "emote", &huge, 0, 0},
      {"a 8192² picture as art", ART_NAME, &huge, 0, 0},
      {"a 8192² picture as a download", MEDIA_NAME, &huge, 0, 0},
      {"a 12-megapixel photo as a download", MEDIA_NAME, &tall_photo, 960, 720},
      {"a 12-megapixel photo as an avatar", "avatar", &tall_photo, 0, 0},
      {"a 3-megapixel banner", "banner", &wide, 2048, 683},
      {"a picture short of its last row", "emote", &broken, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedPictureEvent picture = decode_picture(c.name, *c.bytes, true, std::chrono::steady_clock::now());
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.rgba.size(), std::size_t(c.width) * c.height * 4);
  }
}

TEST(PictureDecoding, APictureArrivesLaterThroughTheInterfaceQueue) {
  TempAppData data;
  auto app = record(true);
  ASSERT_TRUE(app->picture_decoder);
  const auto bytes = png(300, 200, 4, pattern_rgba(300, 200));
  EXPECT_FALSE(load_texture_bytes(*app, MEDIA_NAME, bytes));
  EXPECT_TRUE(app->textures.pictures_pending.contains(MEDIA_NAME));
  EXPECT_FALSE(load_texture_bytes(*app, MEDIA_NAME, bytes));  // on its way: not handed over twice
  ASSERT_TRUE(apply_picture(*app, MEDIA_NAME));
  const Texture* texture = app->textures.find(MEDIA_NAME);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 300);
  EXPECT_FALSE(app->textures.pictures_pending.contains(MEDIA_NAME));
}

TEST(PictureDecoding, APictureThatFailedIsNotDecodedAgainWhenDrawnAgain) {
  TempAppData data;
  for (bool off_thread : {true, false}) {
    SCOPED_TRACE(off_thread ? "on the decoder thread" : "at once");
    auto app = record(off_thread);
    const std::string emote = base64(short_png());
    EXPECT_FALSE(emote_texture(*app, emote));
    if (off_thread) {
      ASSERT_TRUE(apply_picture(*app, emote));
    }
    EXPECT_TRUE(app->textures.decode_failed(emote));
    for (int frame = 0; frame < 100; ++frame) EXPECT_FALSE(emote_texture(*app, emote));
    EXPECT_TRUE(app->textures.pictures_pending.empty());
    EXPECT_FALSE(app->event_rx.try_recv());  // nothing was decoded again
    // Text that is no Base64 at all is remembered too.
    EXPECT_FALSE(emote_texture(*app, "no picture here"));
    EXPECT_TRUE(app->textures.decode_failed("no picture here"));
  }
}
