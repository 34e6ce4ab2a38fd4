// The camera inset's controls drawn in real toolkit frames over a record with
// a window and cameras listed: before a share they write the settings and move
// the preview's inset, on the air they start, move and remove the share's
// inset and show a camera that failed in red.
#include <gtest/gtest.h>

#include <chrono>

#include "app/main_layout_test_app.h"
#include "imgui_internal.h"
#include "share_fixtures.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"
#include "video/camera_inset.h"
#include "video/camera_inset_controls.h"
#include "video/screen_session.h"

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
