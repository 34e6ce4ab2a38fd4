// Real ImGui frames without a window or GPU, for tests of screens and widgets.
//
//   HeadlessFrame ui;                       // context with the client's fonts
//   ui.frame([&] { clicked = chevron_row("mic", "Микрофон", TEXT_NORMAL); });
//   ui.click_at({100, 19}, [&] { ... });    // move, press, release over frames
//   EXPECT_TRUE(ui.has_color_in(TEXT_BRIGHT, rect));
//   EXPECT_TRUE(ui.drew_text("Микрофон"));     // texts and icons of the kit
//
// Every frame draws into one window that covers the display, with no padding,
// so a widget drawn first sits at (0, 0). The font atlas is built once per
// test process and shared by all HeadlessFrame contexts. With the variable
// KESTRUNE_FRAME_RECORD set to a file, each frame appends its test's name and
// the fingerprint of its drawing there (to compare the screens of two builds).
#pragma once

#include <functional>
#include <vector>

#include <string_view>

#include "imgui.h"
#include "imgui_internal.h"
#include "ui/fonts.h"

class HeadlessFrame {
 public:
  struct Options {
    ImVec2 display{1380, 842};
    bool fonts = true;
    ImVec2 window_padding{0, 0};
  };
  HeadlessFrame();
  explicit HeadlessFrame(Options options);
  ~HeadlessFrame();
  HeadlessFrame(const HeadlessFrame&) = delete;
  HeadlessFrame& operator=(const HeadlessFrame&) = delete;

  ImGuiContext* context() const { return context_; }
  ImGuiIO& io() const { return context_->IO; }

  // One whole frame: NewFrame, the full-display window, `draw`, Render.
  // `dt` is the time the frame advances the toolkit's clock by.
  void frame(const std::function<void()>& draw, float dt = 1.0f / 60.0f);
  // Split form, for tests that look at the window between the two.
  void begin(float dt = 1.0f / 60.0f);
  void end();

  // Input, delivered with the next frame.
  void move_mouse(ImVec2 pos);
  void mouse_button(bool down, int button = ImGuiMouseButton_Left);
  void key(ImGuiKey key, bool down);
  void type_text(const char* utf8);

  // A primary click at `pos`: a frame with the pointer there, one with the
  // button down and one with it released (the click lands in the third).
  // `draw` runs in each of the three frames.
  void click_at(ImVec2 pos, const std::function<void()>& draw);
  // Press at `from`, move to `to`, release; `draw` runs in every frame.
  void drag(ImVec2 from, ImVec2 to, const std::function<void()>& draw);

  // What the last frame drew: every vertex colour inside `area` (all of the
  // display when empty), the count of vertices of one colour, and whether any
  // vertex of that colour lies in `area`.
  std::vector<ImU32> colors_in(const ImRect& area) const;
  int count_color(ImU32 color, const ImRect& area = ImRect()) const;
  bool has_color_in(ImU32 color, const ImRect& area = ImRect()) const;
  // Bounding box of the vertices of one colour (empty rect when none).
  ImRect bounds_of(ImU32 color) const;

  // Texts and icon names the last frame drew through the kit (draw_text and
  // everything built on it), in drawing order.
  const std::vector<DrawnText>& texts() const { return texts_; }
  // The first drawn text equal to `text`, or null.
  const DrawnText* find_text(std::string_view text) const;
  bool drew_text(std::string_view text) const { return find_text(text) != nullptr; }
  // The first drawn text containing `part`, or null.
  const DrawnText* find_text_containing(std::string_view part) const;

 private:
  ImGuiContext* context_ = nullptr;
  Options options_;
  bool in_frame_ = false;
  std::vector<DrawnText> texts_;
};
