// A pasted picture: the size checks, the PNG and the preview, and the upload
// dialog it opens.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <functional>
#include <limits>

#include "state/actions.h"
#include "state/dialog_state.h"
#include "app/main_layout_test_app.h"
#include "chat/composer/composer_clipboard.h"
#include "dialogs/dialog_layer.h"
#include "media/image_test_files.h"

using nlohmann::json;

namespace {

// Red follows the column and green the row, so swapped or shifted pixels would show. Both wrap at
// 256: column 299 gets red 43.
RgbaImage gradient(int w, int h) {
  RgbaImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 200;
      p[3] = 255;
    }
  return image;
}

// Room 10 has every permission bit used here, while room 11 has only 0x3, which does not allow
// attachments. Tests start in room 10.
class ClipboardPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.enter_room(5, 1, 10);
    app().server_state =
        json{{"rooms", json::array({{{"id", 10}, {"gid", 1}, {"name", "общий"}, {"perms", 0xFFFFFF}},
                                    {{"id", 11}, {"gid", 1}, {"name", "без файлов"}, {"perms", 0x3}}})}};
    // The model is built from server_state, so it has to be rebuilt after the rooms are replaced.
    app().model.rebuild(app().server_state);
  }
  AppState& app() { return *t_.app; }
  ScreenTestApp t_;
};

}  // namespace

TEST(ClipboardImageChecks, PicturesUpTo24MegapixelsAndSidesUpTo8192AreTaken) {
  struct Case {
    int w, h;
    std::size_t bytes;
    bool ok;
  };
  // Both sides are widened before multiplying, so the product is not computed in int.
  const auto full = [](int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4; };
  // Both limits apply together: 8193 x 100 is small in area but too long, and 5000 x 5000 has
  // allowed sides but 25 million pixels. A buffer may be larger than width * height * 4 but not
  // smaller: 10 x 10 needs 400 bytes, so 399 is refused and 401 taken. Zero and negative sides are
  // refused whatever the byte count.
  const Case cases[] = {
      {8192, 2929, full(8192, 2929), true},  // 23,994,368 pixels
      {2929, 8192, full(2929, 8192), true},
      {8193, 100, full(8193, 100), false},
      {100, 8193, full(100, 8193), false},
      {5000, 5000, full(5000, 5000), false},
      {4898, 4898, full(4898, 4898), true},   // 23,990,404 pixels
      {4899, 4899, full(4899, 4899), false},  // 24,000,201 pixels
      {0, 10, 0, false},
      {10, 0, 0, false},
      {-1, 10, 40, false},
      {1, 1, 4, true},
      {10, 10, 399, false},
      {10, 10, 401, true},
  };
  for (const Case& c : cases) EXPECT_EQ(clipboard_image_acceptable(c.w, c.h, c.bytes), c.ok) << c.w << "x" << c.h;
}

TEST(ClipboardImageChecks, ThePngDecodesToTheSamePixelsAndThePreviewFitsItsBox) {
  const RgbaImage image = gradient(300, 120);
  const auto png = encode_rgba_png(image.rgba.data(), image.width, image.height);
  ASSERT_TRUE(png);
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels, so the result can be compared with the RGBA source
  // byte by byte.
  unsigned char* back = stbi_load_from_memory(png->data(), static_cast<int>(png->size()), &w, &h, &n, 4);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 120);
  EXPECT_TRUE(std::equal(image.rgba.begin(), image.rgba.end(), back));
  // The buffer belongs to stb_image and must be given back through its own function.
  stbi_image_free(back);

  // The box is 402 x 215 and the tighter side sets the scale: 4020 x 1000 shrinks by 10 to 402 x
  // 100, and 1000 x 2150 by 10 to 100 x 215. A height that would round to nothing stays at 1, and
  // a small picture is enlarged, 201 x 100 becoming 402 x 200.
  EXPECT_EQ(clipboard_preview_size(4020, 1000), (std::pair{402, 100}));
  EXPECT_EQ(clipboard_preview_size(1000, 2150), (std::pair{100, 215}));
  EXPECT_EQ(clipboard_preview_size(8192, 1), (std::pair{402, 1}));
  EXPECT_EQ(clipboard_preview_size(201, 100), (std::pair{402, 200}));
  EXPECT_FALSE(encode_rgba_png(nullptr, 1, 1));
}

TEST_F(ClipboardPaste, APastedPictureOpensTheUploadDialogAsKestrunePngWithAPreview) {
  const RgbaImage image = gradient(804, 100);
  paste_clipboard_image(app(), image);
  EXPECT_EQ(app().dialog_kind, "upload");
  EXPECT_EQ(app().dialog_data, (json{{"room", 10}, {"reply", 0}}));
  ASSERT_EQ(app().uploads.size(), 1u);
  const PickedFile& file = app().uploads.front();
  EXPECT_EQ(file.name, "Kestrune.png");
  // The picture exists only in memory, so the upload has bytes but no path.
  EXPECT_TRUE(file.path.empty());
  EXPECT_EQ(file.size, file.bytes.size());
  ASSERT_GT(file.bytes.size(), 8u);
  // A PNG begins with the byte 0x89, and the letters follow it.
  EXPECT_EQ(std::string(file.bytes.begin() + 1, file.bytes.begin() + 4), "PNG");
  ASSERT_TRUE(app().upload_preview);
  EXPECT_EQ(app().upload_preview->width, 402);
  EXPECT_EQ(app().upload_preview->height, 50);
  const Texture* texture = app().textures.find("clipboard-image");
  ASSERT_NE(texture, nullptr);
  // The preview refers to the stored texture by id, so the two must agree, and releasing one means
  // clearing the other.
  EXPECT_EQ(texture->id, app().upload_preview->id);

  // The next paste replaces the preview.
  close_dialog(app());
  paste_clipboard_image(app(), gradient(100, 215));
  // 100 x 215 already fits the height of the box, so it keeps its size; the old width of 402 must
  // be gone from both the preview and the texture.
  EXPECT_EQ(app().upload_preview->width, 100);
  EXPECT_EQ(app().textures.find("clipboard-image")->width, 100);
}

TEST_F(ClipboardPaste, ThePastedPreviewIsReleasedWhenTheUploadDialogCloses) {
  struct Case {
    const char* how;
    std::function<void(AppState&)> close;
  };
  const Case cases[] = {
      {"closed", [](AppState& app) { close_dialog(app); }},
      {"emptied by the dialog host",
       [](AppState& app) {
         // Clearing the field releases nothing by itself; sync_dialog_kind has to notice the
         // change and clean up.
         app.dialog_kind.clear();
         sync_dialog_kind(app);
       }},
      {"replaced by another dialog", [](AppState& app) { open_dialog(app, "availability", json::object()); }},
  };
  for (const auto& c : cases) {
    paste_clipboard_image(app(), gradient(40, 20));
    ASSERT_NE(app().textures.find("clipboard-image"), nullptr) << c.how;
    c.close(app());
    EXPECT_EQ(app().textures.find("clipboard-image"), nullptr) << c.how;
    EXPECT_FALSE(app().upload_preview) << c.how;
    // The last case leaves another dialog open, so whatever remains is closed here.
    close_dialog(app());
  }
}

TEST_F(ClipboardPaste, RefusedPicturesOnlyShowTheNotice) {
  // In order: no picture at all, a side over 8192, too many pixels, and a buffer of 1599 bytes
  // where 20 x 20 needs 1600.
  const std::optional<RgbaImage> refused[] = {
      std::nullopt,
      RgbaImage{8193, 100, {}},
      RgbaImage{5000, 5000, {}},
      RgbaImage{20, 20, std::vector<std::uint8_t>(20 * 20 * 4 - 1)},
  };
  for (const auto& image : refused) {
    // Without this a notice left by the round before would satisfy the check.
    app().notice.reset();
    paste_clipboard_image(app(), image);
    ASSERT_TRUE(app().notice);
    EXPECT_EQ(app().notice->text, "Скопируйте изображение размером до 24 мегапикселей");
    EXPECT_TRUE(app().dialog_kind.empty());
    EXPECT_TRUE(app().uploads.empty());
    EXPECT_FALSE(app().upload_preview);
  }
}

TEST_F(ClipboardPaste, ARoomWithoutAttachmentsRefusesThePaste) {
  app().current_room = 11;
  // The picture itself is acceptable, so the refusal comes from the room, and its notice differs
  // from the one about size.
  paste_clipboard_image(app(), gradient(10, 10));
  ASSERT_TRUE(app().notice);
  EXPECT_EQ(app().notice->text, "Канал недоступен для вложений");
  EXPECT_TRUE(app().dialog_kind.empty());
}

TEST(ClipboardPicture, EveryPasteGoesThroughTheCheckedDecoder) {
  using namespace test_images;
  // 3 MB of pixel data that inflates to 3 GiB behind a header of 16 megapixels.
  const auto bomb = crafted_png(4000, 4000, 6, 8, deflated_zeros(3ull << 30));
  ASSERT_LT(bomb.size(), 4'000'000u);
  std::vector<std::uint8_t> tga;
  const auto rgba = pattern_rgba(8, 8);
  // stb_image can also read TGA, so refusing these bytes depends on insisting on PNG.
  stbi_write_tga_to_func(append, &tga, 8, 8, 4, rgba.data());
  const auto fine = png(37, 21, 4, pattern_rgba(37, 21));
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* bytes;
    bool decodes;
  };
  // One channel keeps the source at 25 MB, but the limit counts pixels: 25 million is over 24
  // million even though both sides are allowed.
  const std::vector<std::uint8_t> too_large = png(5000, 5000, 1, std::vector<std::uint8_t>(5000 * 5000, 7));
  const Case cases[] = {
      {"an ordinary picture", &fine, true},
      {"a deflate bomb", &bomb, false},
      {"a TGA offered as PNG", &tga, false},
      {"25 megapixels of grey", &too_large, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_clipboard_png(*c.bytes);
    // Stops at the first wrong result, so the pixels are compared only for a picture that was
    // meant to decode.
    ASSERT_EQ(image.has_value(), c.decodes);
    if (image) {
      EXPECT_EQ(image->rgba, pattern_rgba(37, 21));
    }
  }
}
