/*
 * Runs real ImGui frames in memory and reads the result back, so a test can feed input to a screen
 * and ask which colours and texts came out. The caller's drawing runs between begin() and end();
 * click_at() and drag() queue events and then run frames, because queued input takes effect at the
 * next NewFrame. Colour queries read the context's draw data, while text queries read texts_,
 * which the recorder fills between begin() and end(). Code that goes through ImGui's global API
 * makes its own context current first, so several instances can live side by side.
 */
#include "headless_frame.h"

#include <algorithm>
#include <cfloat>

#include "ui/fonts.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "ui/frame_fingerprint.h"

namespace {
ImFontAtlas& shared_atlas() {
  // Built once: baking the fonts takes a noticeable part of a second.
  static ImFontAtlas* atlas = [] {
    auto* fonts = new ImFontAtlas();  // lives for the whole test process
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // install_fonts needs a context, so a temporary one is made over the atlas. A context given an
    // atlas does not own it, so destroying the context leaves the baked fonts alive.
    ImGuiContext* builder = ImGui::CreateContext(fonts);
    install_fonts(builder);
    ImGui::DestroyContext(builder);
    ImGui::SetCurrentContext(previous);
    return fonts;
  }();
  return *atlas;
}

// An area without width or height accepts every point, which is how the default ImRect() comes to
// mean the whole display. Otherwise the edges count as inside.
bool inside(const ImRect& area, ImVec2 p) {
  if (area.Min.x >= area.Max.x || area.Min.y >= area.Max.y) return true;
  return p.x >= area.Min.x && p.x <= area.Max.x && p.y >= area.Min.y && p.y <= area.Max.y;
}
}  // namespace

HeadlessFrame::HeadlessFrame() : HeadlessFrame(Options{}) {}

HeadlessFrame::HeadlessFrame(Options options) : options_(options) {
  context_ = ImGui::CreateContext(options.fonts ? &shared_atlas() : nullptr);
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = options.display;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  if (options.fonts) {
    // The shared atlas already holds the fonts, so this context adopts them and adds none.
    install_fonts(context_);
  } else {
    // Asking for the pixels builds the atlas with ImGui's default font; NewFrame needs a built
    // atlas. The pixels themselves are not used.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
  }
}

HeadlessFrame::~HeadlessFrame() {
  ImGui::SetCurrentContext(context_);
  // A test that leaves between begin() and end() still has its frame open. end() also detaches the
  // recorder, which would otherwise keep pointing at the destroyed texts_.
  if (in_frame_) end();
  ImGui::DestroyContext(context_);
}

void HeadlessFrame::begin(float dt) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // ImGui asserts on a time step that is not positive, so zero or less becomes 0.1 ms.
  io.DeltaTime = dt > 0 ? dt : 1e-4f;
  io.DisplaySize = options_.display;
  // Cleared here and not in end(), so the last frame's texts can be queried until the next one
  // starts.
  texts_.clear();
  set_drawn_text_recorder(&texts_);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(options_.display);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, options_.window_padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("headless", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Begin has already copied the padding and border into the window, so the styles are dropped
  // here and child windows drawn by the test keep the normal ones.
  ImGui::PopStyleVar(2);
  in_frame_ = true;
}

namespace {
// With KESTRUNE_FRAME_RECORD naming a file, every rendered frame appends the
// test's name and the fingerprint of what it drew, so two builds of the same
// screens can be compared frame by frame.
void record_frame_fingerprint(const ImDrawData* data) {
  const char* path = std::getenv("KESTRUNE_FRAME_RECORD");
  if (!path || !*path) return;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (FILE* out = std::fopen(path, "a")) {
    std::fprintf(out, "%s.%s %016llx\n", test ? test->test_suite_name() : "-", test ? test->name() : "-",
                 static_cast<unsigned long long>(draw_data_fingerprint(data)));
    std::fclose(out);
  }
}
}  // namespace

void HeadlessFrame::end() {
  ImGui::SetCurrentContext(context_);
  ImGui::End();
  ImGui::Render();
  // The draw data exists only after Render, so the fingerprint is taken here.
  record_frame_fingerprint(ImGui::GetDrawData());
  set_drawn_text_recorder(nullptr);
  in_frame_ = false;
}

void HeadlessFrame::frame(const std::function<void()>& draw, float dt) {
  begin(dt);
  if (draw) draw();
  end();
}

void HeadlessFrame::move_mouse(ImVec2 pos) { context_->IO.AddMousePosEvent(pos.x, pos.y); }
void HeadlessFrame::mouse_button(bool down, int button) { context_->IO.AddMouseButtonEvent(button, down); }
void HeadlessFrame::key(ImGuiKey key, bool down) { context_->IO.AddKeyEvent(key, down); }
void HeadlessFrame::type_text(const char* utf8) { context_->IO.AddInputCharactersUTF8(utf8); }

void HeadlessFrame::click_at(ImVec2 pos, const std::function<void()>& draw) {
  move_mouse(pos);
  frame(draw);
  // Press and release get a frame each, since by default ImGui applies only one change of a button
  // per frame.
  mouse_button(true);
  frame(draw);
  mouse_button(false);
  frame(draw);
}

void HeadlessFrame::drag(ImVec2 from, ImVec2 to, const std::function<void()>& draw) {
  move_mouse(from);
  frame(draw);
  mouse_button(true);
  frame(draw);
  move_mouse(to);
  // Two frames run at the target with the button held, so a widget that reacts a frame late
  // catches up before the release.
  frame(draw);
  frame(draw);
  mouse_button(false);
  frame(draw);
}

std::vector<ImU32> HeadlessFrame::colors_in(const ImRect& area) const {
  std::vector<ImU32> colors;
  ImGui::SetCurrentContext(context_);
  ImDrawData* data = ImGui::GetDrawData();
  // There is no draw data before the first Render, nor between begin() and end(); the result is
  // then empty.
  if (data == nullptr) return colors;
  for (const ImDrawList* list : data->CmdLists) {
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (inside(area, v.pos)) colors.push_back(v.col);
    }
  }
  return colors;
}

// Counts vertices, not shapes: one glyph quad adds 4.
int HeadlessFrame::count_color(ImU32 color, const ImRect& area) const {
  std::vector<ImU32> colors = colors_in(area);
  return static_cast<int>(std::count(colors.begin(), colors.end(), color));
}

bool HeadlessFrame::has_color_in(ImU32 color, const ImRect& area) const { return count_color(color, area) > 0; }

ImRect HeadlessFrame::bounds_of(ImU32 color) const {
  // The box starts inside out, so the first vertex sets both corners. If none matches, it must not
  // be returned as it is.
  ImRect box(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
  bool any = false;
  ImGui::SetCurrentContext(context_);
  ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) return ImRect();
  for (const ImDrawList* list : data->CmdLists) {
    for (const ImDrawVert& v : list->VtxBuffer) {
      if (v.col != color) continue;
      box.Add(v.pos);
      any = true;
    }
  }
  return any ? box : ImRect();
}

// The pointer leads into texts_ and is good only until the next begin() clears it.
const DrawnText* HeadlessFrame::find_text(std::string_view text) const {
  for (const DrawnText& drawn : texts_) {
    if (drawn.text == text) return &drawn;
  }
  return nullptr;
}

const DrawnText* HeadlessFrame::find_text_containing(std::string_view part) const {
  for (const DrawnText& drawn : texts_) {
    if (drawn.text.find(part) != std::string::npos) return &drawn;
  }
  return nullptr;
}
