// Ctrl+Shift+V in the composer with a picture that xclip offers on the X11
// clipboard of the test display.
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "app/main_layout_test_app.h"
#include "chat/composer/composer.h"
#include "chat/composer/composer_clipboard.h"
#include "platform/clipboard_peer_x11.h"
#include "ui/headless_frame.h"

using nlohmann::json;

namespace {

// Each test gets its own folder and an app already in room 10. A test calls offer_png first and
// press_ctrl_shift_v second, because the paste reads the clipboard while the frames with the key
// press are drawn. pixels_ keeps the bytes that were offered, for comparison after the round trip.
class X11InputComposerPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // The random suffix keeps two runs on one machine from sharing a folder.
    dir_ = std::filesystem::temp_directory_path() / ("kestrune-paste-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    t_.enter_room(5, 1, 10);
    app().server_state = json::parse(R"({"rooms":[{"id":10,"gid":1,"name":"общий","perms":16777215}]})");
    app().model.rebuild(app().server_state);
    // The record reads the real clipboard, as the client's does.
    fakes_of(app()).clipboard_image = [] { return read_clipboard_image(); };
  }
  void TearDown() override {
    // The peer was handed a path inside dir_, so it stops before the folder is removed. GoogleTest
    // calls TearDown after a skip in SetUp too; dir_ is then empty and nothing was offered.
    peer_.stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  AppState& app() { return *t_.app; }

  void offer_png(int w, int h) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    // The pattern runs through the alpha bytes as well (21 in the first pixel, 49 in the second),
    // so a step that drops or flattens alpha fails the comparison.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
    pixels_ = rgba;
    const auto file = dir_ / "shot.png";
    ASSERT_TRUE(stbi_write_png(file.c_str(), w, h, 4, rgba.data(), w * 4));
    ASSERT_TRUE(peer_.offer(file));
  }

  void press_ctrl_shift_v() {
    const auto draw = [&] { draw_composer(app(), ImRect(ImVec2(326, 0), ImVec2(1380, 842)), "#общий"); };
    ui_.frame(draw);
    // The modifiers go down and are drawn before V, so the composer sees them as held when V
    // arrives.
    ui_.key(ImGuiMod_Ctrl, true);
    ui_.key(ImGuiMod_Shift, true);
    ui_.frame(draw);
    ui_.frame(draw);
    ui_.key(ImGuiKey_V, true);
    ui_.frame(draw);
    ui_.key(ImGuiKey_V, false);
    ui_.key(ImGuiMod_Ctrl, false);
    ui_.key(ImGuiMod_Shift, false);
    ui_.frame(draw);
    ui_.frame(draw);
    ui_.frame(draw);
  }

  ScreenTestApp t_;
  HeadlessFrame ui_;
  std::filesystem::path dir_;
  ClipboardPeer peer_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace

TEST_F(X11InputComposerPaste, APictureOnTheClipboardOpensTheUploadDialogAsKestrunePng) {
  offer_png(640, 360);
  press_ctrl_shift_v();
  ASSERT_EQ(app().dialog_kind, "upload");
  ASSERT_EQ(app().uploads.size(), 1u);
  const PickedFile& file = app().uploads[0];
  EXPECT_EQ(file.name, "Kestrune.png");
  // A pasted picture has no file behind it: the path is empty and the content travels in bytes.
  EXPECT_TRUE(file.path.empty());
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the PNG holds, which gives the same RGBA
  // layout as pixels_.
  unsigned char* back = stbi_load_from_memory(file.bytes.data(), static_cast<int>(file.bytes.size()), &w, &h, &n, 4);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  EXPECT_TRUE(std::equal(pixels_.begin(), pixels_.end(), back));
  stbi_image_free(back);
  ASSERT_TRUE(app().upload_preview);
  // The preview keeps the proportions: 382 / 640 × 360 = 214.875, rounded to 215.
  EXPECT_EQ(app().upload_preview->width, 382);
  EXPECT_EQ(app().upload_preview->height, 215);
}

TEST_F(X11InputComposerPaste, AnOversizedPictureGivesTheNotice) {
  // 8193 × 100 is about 0.8 megapixels, far below the 24 in the notice, so here the long side is
  // what gets the picture refused.
  offer_png(8193, 100);
  press_ctrl_shift_v();
  EXPECT_TRUE(app().dialog_kind.empty());
  ASSERT_TRUE(app().notice);
  EXPECT_EQ(app().notice->text, "Скопируйте изображение размером до 24 мегапикселей");
}
