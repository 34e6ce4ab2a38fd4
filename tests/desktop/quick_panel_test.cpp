#include "desktop/quick_panel.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "ui/headless_frame.h"

namespace {
// The panel's content drawn at the panel's size, from the top left corner.
class QuickPanel : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app->own_uid = 1;
    app->server_state = sample_state();
    app->model.rebuild(app->server_state);
    app->current_space = 5;
    app->current_room = 10;
  }
  void draw() {
    ui.frame([&] {
      ExtraWindowFrame frame;
      draw_quick_panel(*app, frame);
    });
  }
  void click(ImVec2 at) {
    ui.click_at(at, [&] {
      ExtraWindowFrame frame;
      draw_quick_panel(*app, frame);
    });
  }

  HeadlessFrame ui{HeadlessFrame::Options{ImVec2(QUICK_PANEL_WIDTH, QUICK_PANEL_HEIGHT)}};
};

// Draw commands without a texture sample nothing the renderer knows: on
// screen they come out as solid black blocks.
int untextured_commands(const ImDrawData& data) {
  int count = 0;
  for (int l = 0; l < data.CmdListsCount; ++l)
    for (const ImDrawCmd& cmd : data.CmdLists[l]->CmdBuffer)
      if (cmd.ElemCount > 0 && cmd.UserCallback == nullptr && cmd.GetTexID() == ImTextureID{}) ++count;
  return count;
}

// The atlas gets a texture as the renderer gives it one; restored afterwards
// for the other tests of the process.
class AtlasTexture {
 public:
  AtlasTexture() : saved_(ImGui::GetIO().Fonts->TexID) {
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(7)));
  }
  ~AtlasTexture() { ImGui::GetIO().Fonts->SetTexID(saved_); }

 private:
  ImTextureID saved_;
};
}  // namespace

TEST_F(QuickPanel, OpenChoosersDrawTheirEntriesFromTheFontAtlas) {
  AtlasTexture atlas;
  app->call_room = 12;
  draw();
  ASSERT_EQ(untextured_commands(*ImGui::GetDrawData()), 0);
  // The space chooser, the text-room chooser beside it and the voice-room
  // chooser in the card below.
  const float half = (QUICK_PANEL_WIDTH - 12) / 2;
  for (const ImVec2 at : {ImVec2(30, 56), ImVec2(half + 12 + 30, 56), ImVec2(30, 96)}) {
    click(at);
    draw();
    ASSERT_EQ(GImGui->OpenPopupStack.Size, 1) << at.x << "," << at.y;
    EXPECT_EQ(untextured_commands(*ImGui::GetDrawData()), 0) << at.x << "," << at.y;
    ui.key(ImGuiKey_Escape, true);
    ui.frame([] {});
    ui.key(ImGuiKey_Escape, false);
    ui.frame([] {});
  }
}

TEST_F(QuickPanel, TheMessageFieldHasTheKeyboardAgainAfterEachSend) {
  app->is_online = true;
  draw();
  draw();  // the panel opens for typing: the field takes the keyboard
  const ImGuiID field = GImGui->ActiveId;
  ASSERT_NE(field, 0u);
  ui.type_text("привет");
  draw();
  ui.key(ImGuiKey_Enter, true);
  draw();
  ui.key(ImGuiKey_Enter, false);
  draw();
  draw();
  EXPECT_EQ(sent_types(), std::vector<std::string>{"send"});
  EXPECT_EQ(GImGui->ActiveId, field) << "after Enter";

  ui.type_text("ещё");
  draw();
  const DrawnText* button = ui.find_text("send");
  ASSERT_TRUE(button);
  click(button->pos + ImVec2(4, 4));
  draw();
  draw();
  EXPECT_EQ(sent_types(), std::vector<std::string>{"send"});
  EXPECT_EQ(GImGui->ActiveId, field) << "after the button";
  EXPECT_TRUE(app->drafts[10].empty());
}

TEST(QuickPanelRooms, TheTextRoomChooserListsAndShowsOnlyTextRooms) {
  const nlohmann::json rooms = nlohmann::json::parse(R"([
    {"id":12,"gid":5,"name":"Голосовой","voice":1},
    {"id":10,"gid":5,"name":"общий"},
    {"id":11,"gid":5,"name":"очень-длинное-название-канала","voice":0},
    {"id":15,"gid":6,"name":"чужой"}])");
  StateModel model;
  model.rebuild(nlohmann::json{{"rooms", rooms}});
  struct Case {
    std::int64_t current_room;
    const char* shown;
  } cases[] = {
      {10, "# общий"},
      {11, "# очень-длинное-н…"},
      {12, "Выберите канал"},  // in a call the main window shows the voice room's chat
      {15, "Выберите канал"},
      {0, "Выберите канал"},
  };
  for (const Case& c : cases) {
    const QuickPanelRooms chooser = quick_panel_text_rooms(model, 5, c.current_room);
    ASSERT_EQ(chooser.entries.size(), 2u);
    EXPECT_EQ(chooser.entries[0].first, 10);
    EXPECT_EQ(chooser.entries[1].first, 11);
    EXPECT_EQ(chooser.shown, c.shown) << c.current_room;
  }
}
