// The camera inset's controls drawn in real toolkit frames over a record with
// a window and cameras listed: before a share they write the settings and move
// the preview's inset, and the share dialog's preview shows the state of the
// camera it carries; on the air they start, move and remove the share's inset
// and show a camera that failed in red.
#include <gtest/gtest.h>

#include <chrono>

#include "app/main_layout_test_app.h"
#include "imgui_internal.h"
#include "share_fixtures.h"
#include "state/texture_rules.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"
#include "video/camera_inset.h"
#include "video/camera_inset_controls.h"
#include "video/screen_session.h"
#include "video/share_dialog.h"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<ShareSource> listed(ShareSource source) { return std::make_shared<ShareSource>(std::move(source)); }

// Opens the collapsible section `title` of the controls before they are drawn.
void open_section(const char* title) {
  ImGui::PushID("camera-inset");
  ImGui::GetStateStorage()->SetInt(ImGui::GetID(title), 1);
  ImGui::PopID();
}

class InsetControls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    window_ = std::make_unique<ShareableWindow>(640, 360, "Окно", 0x304050);
    AppState& a = *t_.app;
    a.share_sources = {listed(window_->source()), listed(camera_source("Синтетическая камера", "synthetic:yuyv")),
                       listed(camera_source("Камера, которой нет", "synthetic:none"))};
    a.dialog_data = json::object();
  }
  void TearDown() override {
    if (!window_) return;
    t_.app->capture_preview.reset();
    t_.app->screen_capture.reset();
  }
  void draw(InsetControlsPlace place, const char* open = nullptr) {
    ui_.frame([&] {
      if (open) open_section(open);
      draw_camera_inset_controls(*t_.app, place);
    });
  }
  void click_text(const char* text, InsetControlsPlace place, const char* open = nullptr) {
    const DrawnText* found = ui_.find_text(text);
    ASSERT_TRUE(found) << text;
    const ImVec2 at(found->pos.x + 4, found->pos.y + 4);
    ui_.click_at(at, [&] {
      if (open) open_section(open);
      draw_camera_inset_controls(*t_.app, place);
    });
  }

  ScreenTestApp t_;
  HeadlessFrame ui_;
  std::unique_ptr<ShareableWindow> window_;
};
}  // namespace

TEST_F(InsetControls, PickerWritesTheDefaultsAndACornerMovesThePreviewsInset) {
  AppState& a = *t_.app;
  // An index that names no camera reads as none: no layout controls.
  a.dialog_data["inset"] = 0;
  draw(InsetControlsPlace::source_picker);
  EXPECT_EQ(a.dialog_data["inset"], -1);
  EXPECT_FALSE(ui_.drew_text("↖ Слева"));

  a.dialog_data["inset"] = 1;
  ShareComposition composition;
  composition.camera = *a.share_sources[1];
  a.capture_preview = start_share_preview(*a.share_sources[0], false, a.events, composition);
  draw(InsetControlsPlace::source_picker);
  EXPECT_EQ(a.dialog_data["inset"], 1);
  EXPECT_EQ(a.settings["pip_corner"], 3);
  EXPECT_EQ(a.settings["pip_percent"], 24);
  EXPECT_EQ(a.settings["pip_mirror"], false);
  EXPECT_TRUE(ui_.drew_text("Камера поверх показа"));
  EXPECT_TRUE(ui_.drew_text("Предпросмотр включит выбранную камеру локально. В эфире её увидят все зрители."));

  click_text("↖ Слева", InsetControlsPlace::source_picker);
  EXPECT_EQ(a.settings["pip_corner"], 0);
  ASSERT_TRUE(a.capture_preview);
  auto status = composition_camera_status(*a.capture_preview);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->layout.corner, 0);
}

TEST_F(InsetControls, OnTheAirTheInsetIsStartedMovedAndRemoved) {
  AppState& a = *t_.app;
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  a.screen_capture = start_screen_share(*a.share_sources[0], ShareQuality{480, 15, 1, false, false, false}, tx,
                                        a.events, false, ShareComposition{});
  a.dialog_data["inset"] = 1;
  draw(InsetControlsPlace::running_share, "Камера поверх показа");
  click_text("Показать камеру всем зрителям", InsetControlsPlace::running_share, "Камера поверх показа");
  ASSERT_TRUE(composition_camera_status(*a.screen_capture));
  EXPECT_TRUE(a.dialog_data["inset"].is_null());

  // The running inset's row, then its layout moved to the top left.
  draw(InsetControlsPlace::running_share, "Положение и размер камеры");
  EXPECT_TRUE(ui_.find_text_containing("Синтетическая"));  // "Ожидаем · " first, cut to 24 characters
  click_text("↖ Слева", InsetControlsPlace::running_share, "Положение и размер камеры");
  EXPECT_EQ(composition_camera_status(*a.screen_capture)->layout.corner, 0);

  click_text("Отключить камеру", InsetControlsPlace::running_share);
  EXPECT_FALSE(composition_camera_status(*a.screen_capture));
  EXPECT_TRUE(a.dialog_data["inset"].is_null());
}

TEST_F(InsetControls, ACameraThatCannotOpenShowsRedOnTheAir) {
  AppState& a = *t_.app;
  auto [tx, rx] = make_channel<NetCommand>(COMMAND_QUEUE_CAPACITY);
  ShareComposition composition;
  composition.camera = *a.share_sources[2];
  a.screen_capture = start_screen_share(*a.share_sources[0], ShareQuality{480, 15, 1, false, false, false}, tx,
                                        a.events, false, composition);
  ASSERT_TRUE(wait_for([&] { return composition_camera_status(*a.screen_capture)->failed; }, 5s));
  draw(InsetControlsPlace::running_share);
  const DrawnText* text = ui_.find_text("Камера недоступна");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->color, COLOR_RED);
  EXPECT_TRUE(a.screen_capture->state->running.load());
}

TEST_F(InsetControls, ThePreviewShowsItsCameraStateUnderThePicture) {
  AppState& a = *t_.app;
  a.dialog_kind = "share";
  const auto dialog = [&] { draw_broadcast_control_panel(a, 900); };
  struct Case {
    int inset;
    const char* status;  // none: the preview carries no camera
    ImU32 color;
  } cases[] = {
      {-1, nullptr, 0},
      {1, "Синтетическая камера", COLOR_GREEN},
      {2, "Камера недоступна", COLOR_RED},
  };
  for (const Case& c : cases) {
    drop_preview_texture(a);
    a.dialog_data = json{{"kind", 1}, {"selected", 0}, {"inset", c.inset}};
    // The columns size themselves to their content in the first frame.
    ui_.frame(dialog);
    ui_.frame(dialog);
    const DrawnText* card = ui_.find_text("Предпросмотр");
    ASSERT_TRUE(card) << c.inset;
    ui_.click_at(ImVec2(card->pos.x + 4, card->pos.y + 4), dialog);
    ASSERT_TRUE(a.capture_preview) << c.inset;
    if (!c.status) {
      ui_.frame(dialog);
      EXPECT_FALSE(composition_camera_status(*a.capture_preview));
      for (const char* text : {"Синтетическая камера", "Камера недоступна"})
        EXPECT_FALSE(ui_.find_text_containing(text)) << "a status line without a camera";
      continue;
    }
    ASSERT_TRUE(wait_for([&] { return composition_camera_status(*a.capture_preview)->text == c.status; }, 5s))
        << c.status;
    ui_.frame(dialog);
    const DrawnText* status = ui_.find_text(c.status);
    ASSERT_TRUE(status) << c.status;
    EXPECT_EQ(status->color, c.color) << c.status;
    // Right under the 196 px picture, whose badge sits 9 px into its top.
    const DrawnText* badge = ui_.find_text("Предпросмотр");
    ASSERT_TRUE(badge);
    EXPECT_GT(status->pos.y, badge->pos.y + 196 - 20) << c.status;
    EXPECT_LT(status->pos.y, badge->pos.y + 196 + 20) << c.status;
  }
}
