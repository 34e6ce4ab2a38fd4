// A screen test of one open dialog: a real record whose requests the test
// reads, a headless frame, and the dialog layer drawn at the dialog window's
// width.
#pragma once

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "dialogs/dialog_layer.h"
#include "ui/headless_frame.h"

class DialogScreenTest : public ::testing::Test {
 protected:
  static constexpr float DIALOG_WIDTH = 420;
  static constexpr float DIALOG_HEIGHT = 842;

  // `height` is the dialog's and the display's height.
  explicit DialogScreenTest(float height = DIALOG_HEIGHT)
      : height_(height), ui_(HeadlessFrame::Options{ImVec2(1380, height)}) {}

  AppState& app() { return *t_.app; }
  // I (user 5) am the owner of the open space 1, "клуб".
  void own_the_open_space() {
    app().own_uid = 5;
    app().current_space = 1;
    app().server_state =
        nlohmann::json{{"spaces", nlohmann::json::array({{{"id", 1}, {"name", "клуб"}, {"role", 2}}})}};
    app().model.rebuild(app().server_state);
  }
  // The tests write the state by hand: each frame reads it into the model first.
  void draw() {
    refresh_model(app());
    draw_dialog(app(), app().dialog_kind, DIALOG_WIDTH, height_);
  }
  // Draws a frame, then clicks just inside the drawn text `text`; the test
  // fails when no such text was drawn.
  void click(const char* text) {
    ui_.frame([&] { draw(); });
    const DrawnText* found = ui_.find_text(text);
    ASSERT_NE(found, nullptr) << text;
    ui_.click_at({found->pos.x + 4, found->pos.y + 4}, [&] { draw(); });
  }

 private:
  float height_;

 protected:
  ScreenTestApp t_;
  HeadlessFrame ui_;
};
