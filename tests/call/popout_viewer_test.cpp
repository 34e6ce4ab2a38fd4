// The pop-out stream viewer: where the picture goes, what the black area
// shows before the first picture and while the sharer pauses, the keys and
// clicks that ask for full screen, close and back to the chat, and the
// stream chooser of the toolbar.
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/dispatcher.h"
#include "call/call_actions.h"
#include "call/call_controls.h"
#include "call/popout_viewer.h"
#include "call/stream_views.h"
#include "ui/headless_frame.h"

namespace {
using Json = nlohmann::json;

// The whole picture stays visible: the smaller of the two scales is used and the rest of the area
// is split evenly. For 850 by 480 and 16:9 the height is 478.125, which leaves 0.9375 above and
// below.
TEST(PopoutPicture, ThePictureFillsTheAreaAtItsAspectAndIsCentred) {
  struct Case {
    int width, height;
    ImRect area;
    ImRect placed;
  } cases[] = {
      // Width-bound: scaled by 850 / 1920, centred vertically.
      {1920, 1080, ImRect(0, 40, 850, 520), ImRect(0, 40 + 0.9375f, 850, 40 + 0.9375f + 478.125f)},
      // Height-bound: scaled by 400 / 1080, centred horizontally.
      {1920, 1080, ImRect(0, 0, 900, 400), ImRect(450 - 711.111f / 2, 0, 450 + 711.111f / 2, 400)},
      // A small picture grows to the area.
      {640, 360, ImRect(0, 0, 850, 480), ImRect(0, 0.9375f, 850, 0.9375f + 478.125f)},
      // A picture of the area's own aspect covers it exactly.
      {1600, 900, ImRect(10, 10, 170, 100), ImRect(10, 10, 170, 100)},
  };
  for (const Case& c : cases) {
    // The result is in the same coordinates as the area, so an area starting at y = 40 gives a
    // picture starting at 40.9375.
    const ImRect r = popout_picture_rect(c.width, c.height, c.area);
    EXPECT_NEAR(r.Min.x, c.placed.Min.x, 0.05f) << c.width << "x" << c.height;
    EXPECT_NEAR(r.Min.y, c.placed.Min.y, 0.05f) << c.width << "x" << c.height;
    EXPECT_NEAR(r.Max.x, c.placed.Max.x, 0.05f) << c.width << "x" << c.height;
    EXPECT_NEAR(r.Max.y, c.placed.Max.y, 0.05f) << c.width << "x" << c.height;
  }
  // A picture without a size, or an area without room, places nothing.
  for (auto [w, h, area] : {std::tuple{0, 1080, ImRect(0, 0, 850, 480)}, std::tuple{1920, 0, ImRect(0, 0, 850, 480)},
                            std::tuple{1920, 1080, ImRect(0, 0, 850, 0)}})
    EXPECT_EQ(popout_picture_rect(w, h, area).GetArea(), 0.0f) << w << "x" << h;
}

// User 1 watches user 5's stream in a popped-out window. Tests change presence or the texture,
// draw the content and look at the returned flags and at what was drawn.
class PopoutViewer : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Uses the real call controls where the app fixture would otherwise supply fakes.
    fakes_of(*app).real_call = make_call_controls();
    app->own_uid = 1;
    app->call_room = 12;
    app->watched_user = 5;
    app->popped_out = true;
    people({{{"id", 5}, {"voice", 12}, {"share", true}, {"name", "Лера"}}, {{"id", 1}, {"voice", 12}}});
  }
  void people(Json list) { handle_server_event(*app, Json{{"t", "online"}, {"people", std::move(list)}}); }
  // Uploads a picture of the given size under "screen", the name the viewer reads. The pixel
  // content does not matter.
  void picture(int w, int h) {
    I420Picture p;
    p.resize(w, h);
    app->textures.put_planes("screen", p);
  }
  // One frame of the window's content.
  PopoutFlags frame_of(ExtraWindowFrame& frame) {
    // Flags are copied out of the draw callback; the caller's frame is also written to, which some
    // tests check.
    PopoutFlags flags;
    ui.frame([&] { flags = popout_viewer_content(*app, frame); });
    return flags;
  }
  // For tests that do not care about the window's state; it starts from a default frame on each
  // call.
  PopoutFlags frame_of() {
    ExtraWindowFrame frame;
    return frame_of(frame);
  }
  // Whether the last frame drew a picture with the texture `id`.
  bool drew_texture(std::uint64_t id) const {
    // ImGui keeps the draw data of the last rendered frame until the next one begins, so this has
    // to be asked right after drawing. An id of 0 means no texture and matches nothing.
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
      for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
        if (reinterpret_cast<std::uintptr_t>(cmd.TextureId) == id && id != 0) return true;
    return false;
  }
  // The middle of this size, (425, 260), is where the double click test aims.
  HeadlessFrame ui{HeadlessFrame::Options{ImVec2(850, 520)}};
};

TEST_F(PopoutViewer, ASpinnerWaitsForThePictureAndAPauseReplacesIt) {
  // No picture has been uploaded yet, so this frame must show neither the pause text nor a
  // picture.
  frame_of();
  EXPECT_FALSE(ui.drew_text(POPOUT_PAUSED_TEXT));
  EXPECT_TRUE(ui.drew_text("maximize")) << "the toolbar shows";

  picture(64, 36);
  const std::uint64_t screen = app->textures.find("screen")->id;
  frame_of();
  EXPECT_TRUE(drew_texture(screen));

  people({{{"id", 5}, {"voice", 12}, {"share", true}, {"paused", true}}, {{"id", 1}, {"voice", 12}}});
  frame_of();
  EXPECT_TRUE(ui.drew_text(POPOUT_PAUSED_TEXT));
  EXPECT_FALSE(drew_texture(screen)) << "the paused picture is hidden";

  // Resumed: the next picture shows again.
  people({{{"id", 5}, {"voice", 12}, {"share", true}, {"paused", false}}, {{"id", 1}, {"voice", 12}}});
  picture(64, 36);
  frame_of();
  EXPECT_FALSE(ui.drew_text(POPOUT_PAUSED_TEXT));
  // The id is looked up again because uploading another picture may have replaced the texture.
  EXPECT_TRUE(drew_texture(app->textures.find("screen")->id));
}

TEST_F(PopoutViewer, F11AndEscapeInFullScreenToggleFullScreenAndTheCloseControlCloses) {
  struct Case {
    ImGuiKey key;
    bool full_screen;
    bool toggles;
  } cases[] = {{ImGuiKey_F11, false, true},
               {ImGuiKey_F11, true, true},
               {ImGuiKey_Escape, true, true},
               {ImGuiKey_Escape, false, false}};
  for (const Case& c : cases) {
    // A new frame per case keeps a request from the previous case out of the checks.
    ExtraWindowFrame frame;
    frame.full_screen = c.full_screen;
    // One frame without the key comes first, so the press is seen as a change.
    frame_of(frame);
    ui.key(c.key, true);
    const PopoutFlags flags = frame_of(frame);
    ui.key(c.key, false);
    // The release needs a frame too: neighbouring cases use the same key, and without it the
    // second press would not register.
    frame_of();
    EXPECT_EQ(flags.toggle_full_screen, c.toggles) << c.key << " full screen " << c.full_screen;
    // The request goes out twice, in the returned flags and in the frame given to the shell, and
    // both must agree.
    EXPECT_EQ(frame.toggle_full_screen, c.toggles) << "the shell is asked for the switch";
    EXPECT_FALSE(flags.close);
  }
  ExtraWindowFrame closing;
  // The window's own close control arrives as input in the frame and comes back as a flag.
  closing.close_requested = true;
  EXPECT_TRUE(frame_of(closing).close);
}

TEST_F(PopoutViewer, FullScreenHidesTheToolbarAndADoubleClickOnThePictureLeavesIt) {
  picture(1920, 1080);
  ExtraWindowFrame frame;
  frame.full_screen = true;
  frame_of(frame);
  EXPECT_FALSE(ui.drew_text("maximize"));
  EXPECT_FALSE(ui.drew_text("x"));
  // Two clicks in quick succession in the middle of the picture.
  PopoutFlags flags;
  bool toggled = false;
  ui.move_mouse(ImVec2(425, 260));
  // ImGui notices a click from the change between two frames, so each press and release gets its
  // own. The flag is up just for the frame that detects the double click, hence the running "or".
  for (int i = 0; i < 2; ++i) {
    ui.mouse_button(true);
    flags = frame_of(frame);
    toggled = toggled || flags.toggle_full_screen;
    ui.mouse_button(false);
    flags = frame_of(frame);
    toggled = toggled || flags.toggle_full_screen;
  }
  EXPECT_TRUE(toggled);
}

TEST_F(PopoutViewer, TheToolbarButtonsAskForFullScreenTheChatAndClosing) {
  frame_of();
  struct Case {
    const char* icon;
    // A pointer to member ties an icon to the one flag it must raise, so a single loop covers the
    // three buttons.
    bool PopoutFlags::*flag;
  } cases[] = {{"maximize", &PopoutFlags::toggle_full_screen},
               {"panel-top", &PopoutFlags::back_to_chat},
               {"x", &PopoutFlags::close}};
  for (const Case& c : cases) {
    // Draws again before looking up the icon, since the position comes from the last frame.
    frame_of();
    const DrawnText* icon = ui.find_text(c.icon);
    ASSERT_NE(icon, nullptr) << c.icon;
    bool asked = false;
    ExtraWindowFrame frame;
    // The click runs several frames and the flag is raised in one of them. Once it has been seen,
    // the short circuit skips drawing the viewer in the frames that remain.
    ui.click_at(icon->pos + ImVec2(4, 4), [&] { asked = asked || popout_viewer_content(*app, frame).*c.flag; });
    EXPECT_TRUE(asked) << c.icon;
  }
}

TEST_F(PopoutViewer, ExtraStreamsShowAsTilesUnderTheToolbarAndPushThePictureDown) {
  picture(1920, 1080);
  const std::uint64_t screen = app->textures.find("screen")->id;
  // Finds the first draw command with the stream's texture and follows its first index to a
  // vertex. ImGui starts an image at its top left corner, so this y is the top edge; -1 means the
  // picture was not drawn.
  auto picture_top = [&] {
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i) {
      const ImDrawList* list = data->CmdLists[i];
      for (const ImDrawCmd& cmd : list->CmdBuffer)
        if (reinterpret_cast<std::uintptr_t>(cmd.TextureId) == screen)
          return list->VtxBuffer[list->IdxBuffer[static_cast<int>(cmd.IdxOffset)]].pos.y;
    }
    return -1.0f;
  };
  frame_of();
  const float alone = picture_top();
  EXPECT_FALSE(ui.drew_text("Подключение…"));
  app->watched_extras = {6};
  frame_of();
  EXPECT_TRUE(ui.drew_text("Подключение…")) << "the extra stream's tile waits for its picture";
  // Half a tile's height is a loose bound that leaves room for changes of padding but still fails
  // if the strip overlaps the picture.
  EXPECT_GT(picture_top(), alone + EXTRA_TILE_HEIGHT / 2) << "the strip lies between the toolbar and the picture";
}

TEST_F(PopoutViewer, TheStreamChooserLeadsTheToolbarOnlyWithTwoSharers) {
  frame_of();
  ASSERT_NE(ui.find_text("maximize"), nullptr);
  // The full screen icon serves as a marker: whatever is placed before it pushes it to the right.
  const float alone = ui.find_text("maximize")->pos.x;
  people({{{"id", 5}, {"voice", 12}, {"share", true}},
          {{"id", 6}, {"voice", 12}, {"share", true}},
          {{"id", 1}, {"voice", 12}}});
  float chooser = 0;
  ui.frame([&] {
    ExtraWindowFrame frame;
    popout_viewer_content(*app, frame);
    // A button is as wide as its text plus padding on both sides, followed by the spacing to the
    // next item. It is measured inside the frame because text size depends on the current font.
    chooser =
        ImGui::CalcTextSize("Эфиры · 1/4").x + 2 * ImGui::GetStyle().FramePadding.x + ImGui::GetStyle().ItemSpacing.x;
  });
  ASSERT_NE(ui.find_text("maximize"), nullptr);
  EXPECT_NEAR(ui.find_text("maximize")->pos.x - alone, chooser, 0.5f) << "\"Эфиры · 1/4\" comes first";
}
}  // namespace
