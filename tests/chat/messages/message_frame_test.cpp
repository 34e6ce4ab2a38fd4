// Whole message rows and lists drawn in headless frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>

#include "base/scoped_time_zone.h"
#include "app/main_layout_test_app.h"
#include "chat/messages/message_actions.h"
#include "chat/messages/message_list.h"
#include "chat/messages/rich_message.h"
#include "ui/headless_frame.h"
#include "base/json_access.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {

// The colour header_name_color gives the reader's own name. Tests locate a header by looking for
// what was drawn in it.
constexpr ImU32 OWN_NAME = IM_COL32(0xA6, 0xA0, 0xFF, 0xFF);

// Shared setup for tests that act like a user. A test puts messages into the app state, draws a
// frame, finds an element by its colour, sends mouse or key input there, and then reads the app
// state or the requests in t_.sent(). Positions come from the frame drawn last, so a frame has to
// be drawn before anything can be looked up or clicked.
class MessageFrame : public ::testing::Test {
 protected:
  // The reader is user 5 and user 6 is somebody else. The state is replaced after entering the
  // room, and the model is rebuilt last so that it matches the new rooms and people. Neither
  // person has a role or rank, so the other's name appears in TEXT_BRIGHT.
  void SetUp() override {
    t_.enter_room(5, 1, 10);
    app().server_state = json{{"rooms", json::array({{{"id", 10}, {"name", "general"}}})},
                              {"people", json::array({{{"id", 5}, {"name", "Я"}}, {{"id", 6}, {"name", "Оля"}}})}};
    app().model.rebuild(app().server_state);
    now_ = static_cast<std::int64_t>(std::time(nullptr));
  }
  AppState& app() { return *t_.app; }

  // The room id goes into "rid", which together with "id" is part of what spoiler_key tells
  // messages apart by.
  json message(std::int64_t id, std::int64_t uid, std::int64_t at, std::string body) {
    return json{{"id", id}, {"rid", 10}, {"uid", uid}, {"at", at}, {"author", "a"}, {"body", std::move(body)}};
  }

  // Draws into whichever window is current, so a test can wrap it in a child window to get
  // scrolling.
  void list() {
    MessageListView view;
    view.width = 800.0f;
    view.title = "general";
    view.room = app().server_state["rooms"][0];
    draw_message_list(app(), view);
  }

  ScreenTestApp t_;
  HeadlessFrame ui_;
  // Message times are offsets from the real clock, so tests rely on the gaps between messages and
  // not on a particular date.
  std::int64_t now_ = 0;
  ScopedTimeZone berlin_{"Europe/Berlin"};
};

}  // namespace

TEST_F(MessageFrame, AClickOnASpoilerRevealsItAndASecondHidesItAgain) {
  // A special list: no conversation start, whose room icon shares the fill.
  app().list_kind = "pins";
  app().room_messages = {message(9001, 6, now_, "до ||тайна|| после")};
  const auto draw = [&] { list(); };
  ui_.frame(draw);
  const ImU32 spoiler_fill = theme_color(ThemeRole::selected);
  const ImRect hidden = ui_.bounds_of(spoiler_fill);
  ASSERT_GT(hidden.GetWidth(), 0.0f);
  const std::uint64_t key = spoiler_key(app().room_messages[0], "до ||тайна|| после");
  EXPECT_FALSE(spoilers_revealed(app(), key));

  ui_.click_at(hidden.GetCenter(), draw);
  EXPECT_TRUE(spoilers_revealed(app(), key));
  // The click took effect during frames that had already laid out the old text, so a fresh frame
  // is needed before the new width is measured.
  ui_.frame(draw);
  const ImRect shown = ui_.bounds_of(spoiler_fill);
  // " Спойлер " and "тайна" differ in width: the text under the fill changed.
  EXPECT_NE(shown.GetWidth(), hidden.GetWidth());

  ui_.click_at(shown.GetCenter(), draw);
  EXPECT_FALSE(spoilers_revealed(app(), key));
  // Revealing is local to this client and asks nothing of the server.
  EXPECT_TRUE(t_.sent().empty());
}

TEST_F(MessageFrame, AGroupedMessageHasNoHeaderOfItsOwn) {
  const auto draw = [&] { list(); };
  app().room_messages = {message(9101, 5, now_, "первое")};
  ui_.frame(draw);
  const ImRect one = ui_.bounds_of(OWN_NAME);
  ASSERT_GT(one.GetHeight(), 0.0f);

  // 60 seconds after a message by the same author is close enough to group. The bounds cover
  // everything drawn in the name colour, so an unchanged top and bottom prove that no second name
  // appeared.
  app().room_messages.push_back(message(9102, 5, now_ + 60, "второе"));
  ui_.frame(draw);
  ui_.frame(draw);
  const ImRect grouped = ui_.bounds_of(OWN_NAME);
  EXPECT_EQ(grouped.Min.y, one.Min.y);
  EXPECT_EQ(grouped.Max.y, one.Max.y);

  // 180 seconds is the first gap that no longer groups. The time is edited in place, with the same
  // ids and the same number of messages, so the list has to notice a changed message and not only
  // an appended one.
  app().room_messages[1]["at"] = now_ + 180;
  ui_.frame(draw);
  ui_.frame(draw);
  EXPECT_GT(ui_.bounds_of(OWN_NAME).Max.y, one.Max.y + 20.0f) << "180 s later the second message shows its header";
}

TEST_F(MessageFrame, ARightClickOnAMessageOpensItsMenu) {
  app().room_messages = {message(9201, 6, now_, "текст")};
  const auto draw = [&] { list(); };
  ui_.frame(draw);
  const ImRect name = ui_.bounds_of(TEXT_BRIGHT);
  // Five pixels below the name and far to the right of its start is still on the message row, so
  // the menu has to open from the row and not just from its text.
  ui_.move_mouse(ImVec2(400, name.Max.y + 5));
  ui_.frame(draw);
  // Press and release get a frame each, because a click is a press in one frame followed by a
  // release in a later one.
  ui_.mouse_button(true, ImGuiMouseButton_Right);
  ui_.frame(draw);
  ui_.mouse_button(false, ImGuiMouseButton_Right);
  ui_.frame(draw);
  EXPECT_EQ(app().dialog_kind, "message");
  EXPECT_EQ(app().dialog_data["id"], 9201);
}

TEST_F(MessageFrame, AReactionChipQueuesTheReaction) {
  json m = message(9301, 6, now_, "текст");
  // The reader (5) reacted with the first emoji only, so just one chip has the highlight fill. The
  // pins list keeps the room icon, which shares that fill, out of the frame.
  m["reactions"] = json::array({{{"emoji", "👍"}, {"uid", 5}}, {{"emoji", "🔥"}, {"uid", 6}}});
  app().room_messages = {m};
  app().list_kind = "pins";
  const auto draw = [&] { list(); };
  ui_.frame(draw);
  // The own chip has the highlight fill and the strong-accent outline.
  const ImRect mine = ui_.bounds_of(theme_color(ThemeRole::selected));
  ASSERT_GT(mine.GetWidth(), 40.0f);
  ui_.click_at(mine.GetCenter(), draw);
  const std::vector<json> sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  // Clicking a chip the reader already has sends the same request as any other reaction; nothing
  // in it says whether to add or remove.
  EXPECT_EQ(sent[0], (json{{"t", "react"}, {"room", 10}, {"id", 9301}, {"emoji", "👍"}}));
}

TEST_F(MessageFrame, ALongListLaysOutOnlyWhatCanBeSeen) {
  app().list_kind = "pins";
  // Authors alternate and messages lie 200 seconds apart, so no row is grouped and each has its
  // full height.
  for (int i = 0; i < 3000; ++i) app().room_messages.push_back(message(20000 + i, 5 + i % 2, now_ + i * 200, "**x**"));
  // Only the newest message carries a spoiler, whose fill shows when it is in view.
  app().room_messages.back()["body"] = "||последнее||";
  float scroll = 0, scroll_max = 0;
  const auto draw = [&] {
    ImGui::BeginChild("scroll", ImVec2(800, 600));
    list();
    // Scroll values belong to the current window, so they are read before EndChild, while the
    // child is still current.
    scroll = ImGui::GetScrollY();
    scroll_max = ImGui::GetScrollMaxY();
    ImGui::EndChild();
  };
  ui_.frame(draw);
  ui_.frame(draw);  // the scroll range follows the content of the frame before
  int vertices = 0;
  for (const ImDrawList* l : ImGui::GetDrawData()->CmdLists) vertices += l->VtxBuffer.Size;
  // 40000 vertices over 3000 messages would be about 13 each, barely three glyphs at four vertices
  // apiece, so the limit cannot hold if every row is drawn. The scroll range must still cover all
  // of them, at more than 20 pixels per row.
  EXPECT_LT(vertices, 40000);
  EXPECT_GT(scroll_max, 3000 * 20.0f);
  EXPECT_FALSE(ui_.has_color_in(theme_color(ThemeRole::selected)));

  app().scroll_to_end = true;
  // Moving to the end brings in rows that were not measured yet, which can change the range and
  // with it the end position. A few frames let this settle, after which the request flag must have
  // been cleared.
  for (int i = 0; i < 5; ++i) ui_.frame(draw);
  EXPECT_FALSE(app().scroll_to_end);
  EXPECT_EQ(scroll, scroll_max);
  const ImRect newest = ui_.bounds_of(theme_color(ThemeRole::selected));
  EXPECT_GT(newest.GetWidth(), 0.0f) << "the newest message is in view";
  EXPECT_LT(newest.Max.y, 600.0f);
}

TEST_F(MessageFrame, DraggingOverAMessageSelectsTextThatCtrlCCopies) {
  app().list_kind = "pins";
  app().room_messages = {message(9401, 6, now_, "||тайна|| и обычный текст")};
  const auto draw = [&] { list(); };
  ui_.frame(draw);
  const ImRect spoiler = ui_.bounds_of(theme_color(ThemeRole::selected));
  ASSERT_GT(spoiler.GetWidth(), 0.0f);
  const std::uint64_t key = spoiler_key(app().room_messages[0], "||тайна|| и обычный текст");
  // From the end of the text back to beyond its start: the whole text.
  const float text_end = ui_.bounds_of(TEXT_NORMAL).Max.x;
  // The drag starts one pixel inside the last glyph and ends left of the text. It passes over the
  // spoiler, which is why the next check matters.
  ui_.drag(ImVec2(text_end - 1, spoiler.GetCenter().y), ImVec2(2, spoiler.GetCenter().y), draw);
  EXPECT_FALSE(spoilers_revealed(app(), key)) << "a drag selects and does not reveal";
  // Ctrl goes down before C so that the frame sees the shortcut. Both are released again, or the
  // later click would still count as a Ctrl click.
  ui_.key(ImGuiMod_Ctrl, true);
  ui_.key(ImGuiKey_C, true);
  ui_.frame(draw);
  ui_.key(ImGuiKey_C, false);
  ui_.key(ImGuiMod_Ctrl, false);
  ui_.frame(draw);
  // What is on screen is copied: a hidden spoiler copies as the word that hides it.
  EXPECT_STREQ(ImGui::GetClipboardText(), " Спойлер  и обычный текст");

  // A plain click afterwards clears the selection and reveals the spoiler.
  ui_.click_at(spoiler.GetCenter(), draw);
  EXPECT_TRUE(spoilers_revealed(app(), key));
}

TEST_F(MessageFrame, EachWindowKeepsItsOwnTextSelection) {
  app().list_kind = "pins";
  app().room_messages = {message(9402, 6, now_, "обычный текст")};
  const auto draw = [&] { list(); };
  HeadlessFrame other;  // a second OS window: a toolkit context of its own
  // Presses Ctrl+C in the given window and returns its clipboard. The second frame handles the key
  // releases, leaving no key held for the next call.
  const auto copy = [&](HeadlessFrame& ui) {
    ui.key(ImGuiMod_Ctrl, true);
    ui.key(ImGuiKey_C, true);
    ui.frame(draw);
    ui.key(ImGuiKey_C, false);
    ui.key(ImGuiMod_Ctrl, false);
    ui.frame(draw);
    const char* text = ImGui::GetClipboardText();
    // ImGui may return a null clipboard text, and building a std::string from a null pointer is
    // undefined behaviour.
    return std::string(text ? text : "");
  };
  ui_.frame(draw);
  other.frame(draw);
  const ImRect text = ui_.bounds_of(TEXT_NORMAL);
  ASSERT_GT(text.GetWidth(), 0.0f);
  ui_.drag(ImVec2(text.Max.x - 1, text.GetCenter().y), ImVec2(2, text.GetCenter().y), draw);
  // The window without a selection copies first. In the other order, text copied by ui_ could be
  // mistaken for its result if both used one clipboard.
  EXPECT_EQ(copy(other), "") << "nothing is selected in the other window";
  EXPECT_EQ(copy(ui_), "обычный текст");
}

TEST_F(MessageFrame, ClickingAnAvatarOpensTheOwnProfileOrThePersonsCardButNotABots) {
  app().list_kind = "pins";
  app().server_state["people"] =
      json::array({{{"id", 5}, {"name", "Я"}, {"color", 1}}, {{"id", 6}, {"name", "Оля"}, {"color", 2}}});
  app().model.rebuild(app().server_state);
  // `kind` is the dialog the click should open; empty means that none may open.
  struct Case {
    std::int64_t uid;
    bool bot;
    std::string kind;
  };
  // The last two cases have the same user, so the bot flag alone decides that no card opens. The
  // dialog kind is cleared in each round, or the result of the round before would pass for this
  // one.
  for (const Case& c : {Case{5, false, "profile"}, Case{6, false, "user"}, Case{6, true, ""}}) {
    app().dialog_kind.clear();
    json m = message(9501, c.uid, now_, "текст");
    if (c.bot) m["bot"] = 1;
    app().room_messages = {m};
    const auto draw = [&] { list(); };
    ui_.frame(draw);
    // The avatar is found by its disc: a person's uses the colour number set above, a bot's the
    // strong accent colour. The width check below makes sure that something as large as an avatar
    // was found.
    const ImU32 disc = c.bot ? theme_accent_strong_color() : MEMBER_COLORS[c.uid == 5 ? 1 : 2];
    const ImRect avatar = ui_.bounds_of(disc);
    ASSERT_GT(avatar.GetWidth(), 30.0f) << c.uid;
    ui_.click_at(avatar.GetCenter(), draw);
    EXPECT_EQ(app().dialog_kind, c.kind) << c.uid << (c.bot ? " bot" : "");
    if (!c.kind.empty()) {
      EXPECT_EQ(json_i64(app().dialog_data, "id"), c.uid);
    }
  }
}

TEST_F(MessageFrame, TheLoadOlderLinkAsksForThePageBeforeTheOldestMessage) {
  // The flag says that older messages exist, which is what the link offers to load.
  app().more_history = true;
  app().room_messages = {message(9601, 6, now_, "старое"), message(9602, 6, now_ + 1, "новое")};
  const auto draw = [&] { list(); };
  ui_.frame(draw);
  // The link is the accent-coloured text at the top.
  const ImRect link = ui_.bounds_of(theme_accent_color());
  ASSERT_GT(link.GetWidth(), 0.0f);
  EXPECT_LT(link.Max.y, 40.0f);
  ui_.click_at(link.GetCenter(), draw);
  const std::vector<json> sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  // The request is bounded by the first message (9601), not by the newest one.
  EXPECT_EQ(sent[0], (json{{"t", "history"}, {"room", 10}, {"id", 0}, {"before", 9601}}));
}

TEST_F(MessageFrame, RandomMessagesDrawAtAnyWidthWithoutFailing) {
  // The fixed seed makes a failure repeatable. The generator's sequence is set by the C++ standard
  // but the distributions' mapping is not, so another standard library may build different bodies.
  std::mt19937 rng(7);
  // Markers are mixed freely, so they come unclosed, nested and crossed. "\xFF" is never valid in
  // UTF-8, and the long word has no place to wrap at narrow widths.
  const std::vector<std::string> pieces = {"*",
                                           "**",
                                           "__",
                                           "~~",
                                           "||",
                                           "`",
                                           "```",
                                           "@",
                                           "@name",
                                           "a",
                                           "word ",
                                           " ",
                                           "\n",
                                           "> ",
                                           "# ",
                                           "## ",
                                           "- ",
                                           "ж",
                                           "👍",
                                           "❤",
                                           "\xFF",
                                           "https://x",
                                           "looooooooooooooooooooooooooooooooooooooooooong"};
  for (int i = 0; i < 150; ++i) {
    std::string body;
    const int count = std::uniform_int_distribution<int>(0, 30)(rng);
    for (int k = 0; k < count; ++k)
      body += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    // The authors are 5, 6 and 7, and 7 is not among the known people, so rows without a matching
    // person are covered as well.
    json m = message(30000 + i, 5 + i % 3, now_ + i * 50, body);
    // The extras are malformed on purpose: three bytes cut a four-byte emoji apart, choices
    // contain a number and an empty text, a vote names choice 9 of three, and "buttons" is a
    // number instead of a list.
    if (i % 4 == 0) m["reply"] = 1, m["quote"] = body;
    if (i % 5 == 0) m["reactions"] = json::array({{{"emoji", body.substr(0, 3)}, {"uid", 5}}});
    if (i % 7 == 0) m["choices"] = json::array({body, 3, ""}), m["votes"] = json::array({{{"choice", 9}}});
    if (i % 9 == 0) m["bot"] = 1, m["card"] = {{"title", body}, {"fields", json::array({body})}, {"buttons", 5}};
    app().room_messages.push_back(m);
  }
  // Scroll through the whole list so that every row is laid out and drawn.
  for (float width : {40.0f, 120.0f, 450.0f, 1300.0f}) {
    float scroll = 0, range = 1;
    // Steps of 700 in a window 800 high overlap by 100, so no stretch of the list is jumped over.
    // The range starts at 1 to let the first frame run and is read again after each one, since
    // measured rows can change it. The limit of 400 steps (280000 pixels) ends the loop even if
    // the range keeps growing.
    for (int step = 0; scroll <= range && step < 400; ++step, scroll += 700.0f) {
      ui_.frame([&] {
        ImGui::SetNextWindowScroll(ImVec2(0, scroll));
        ImGui::BeginChild("scroll", ImVec2(width + 40.0f, 800.0f));
        MessageListView view;
        view.width = width;
        view.room = app().server_state["rooms"][0];
        draw_message_list(app(), view);
        range = ImGui::GetScrollMaxY();
        ImGui::EndChild();
      });
    }
  }
  // Drawing queues nothing by itself.
  EXPECT_TRUE(t_.sent().empty());
}

TEST_F(MessageFrame, RowsMeasuredAboveTheViewDoNotMoveWhatTheUserSees) {
  app().list_kind = "pins";
  for (int i = 0; i < 2000; ++i) {
    // Every message starts a new group (a reply), every fifth one shows a spoiler fill.
    json m = message(40000 + i, 5 + i % 2, now_ + i * 400, i % 5 == 0 ? "||s||" : "x");
    m["reply"] = 1;
    m["quote"] = "q";
    app().room_messages.push_back(m);
  }
  std::optional<float> jump;
  float scroll = 0, scroll_max = 0, drawn_at = 0;
  const auto draw = [&] {
    // The position is forced only while `jump` is set. Left set, it would override the wheel in
    // every frame.
    if (jump) ImGui::SetNextWindowScroll(ImVec2(0, *jump));
    ImGui::BeginChild("scroll", ImVec2(800, 600));
    drawn_at = ImGui::GetScrollY();  // the position this frame is drawn at
    list();
    scroll = ImGui::GetScrollY();
    scroll_max = ImGui::GetScrollMaxY();
    ImGui::EndChild();
  };
  app().scroll_to_end = true;
  for (int i = 0; i < 6; ++i) ui_.frame(draw);
  // Starting from the settled end means that only the rows near it have been measured; those in
  // the middle have not.
  ASSERT_EQ(scroll, scroll_max);
  // Jump far up, into rows never measured, and settle there.
  jump = scroll_max * 0.5f;
  ui_.frame(draw);
  jump.reset();
  ui_.frame(draw);
  ui_.frame(draw);
  // Then the wheel moves the view up a little at a time: every turn brings
  // unmeasured rows in at the top, and what was seen moves by the turn only.
  const auto fill_edges = [&] {
    std::vector<float> ys;
    for (const ImDrawList* l : ImGui::GetDrawData()->CmdLists) {
      for (const ImDrawVert& v : l->VtxBuffer) {
        if (v.col == theme_color(ThemeRole::selected) && v.pos.y > 0 && v.pos.y < 600) ys.push_back(v.pos.y);
      }
    }
    return ys;
  };
  // The pointer has to be over the child for the wheel to reach it, and the extra frame lets ImGui
  // find out which window is hovered.
  ui_.move_mouse(ImVec2(400, 300));
  ui_.frame(draw);
  for (int turn = 0; turn < 6; ++turn) {
    const float before = scroll;
    const std::vector<float> seen = fill_edges();
    ASSERT_FALSE(seen.empty());
    ui_.io().AddMouseWheelEvent(0.0f, 1.0f);
    ui_.frame(draw);
    // The list may correct the position after drawing (`scroll` is read
    // then); the wheel's own step is what lies between that and the next frame.
    const float moved = before - drawn_at;
    // For example, if the view stood at 5000 and the next frame is drawn at 4900, the turn moved
    // it by 100: an edge seen at 200 must now be at 300, and one seen at 550 would be at 650, out
    // of view, so it is skipped. Any further shift means that newly measured rows above pushed the
    // content.
    ASSERT_GT(moved, 0.0f);
    const std::vector<float> now = fill_edges();
    for (float y : seen) {
      if (y + moved >= 600) continue;  // gone below the view
      const bool found = std::any_of(now.begin(), now.end(), [&](float n) { return std::abs(n - (y + moved)) < 0.5f; });
      EXPECT_TRUE(found) << "turn " << turn << ": an edge at " << y << " should now be at " << y + moved;
    }
  }
}

TEST_F(MessageFrame, AReaderAtTheEndSeesEachNewMessageWholeAlsoAfterAResize) {
  for (int i = 0; i < 30; ++i)
    app().room_messages.push_back(message(9500 + i, 6, now_ + i * 600, "строка " + std::to_string(i)));
  float height = 400.0f;
  ImRect view;
  const auto draw = [&] {
    ImGui::BeginChild("room", ImVec2(820.0f, height));
    // The clip rectangle belongs to the current window, so it is taken between BeginChild and
    // EndChild. It is read again in each frame because the height changes later.
    view = ImGui::GetCurrentWindow()->InnerClipRect;
    list();
    ImGui::EndChild();
  };
  app().scroll_to_end = true;
  for (int i = 0; i < 6; ++i) ui_.frame(draw);
  // Text that was not drawn at all counts as not in view. Otherwise both its top and its bottom
  // must lie inside the child, so a line cut off at the edge fails.
  const auto whole_in_view = [&](std::string_view text) {
    const DrawnText* drawn = ui_.find_text_containing(text);
    return drawn != nullptr && drawn->pos.y >= view.Min.y && drawn->pos.y + drawn->size <= view.Max.y;
  };
  ASSERT_TRUE(whole_in_view("строка 29"));

  // Someone else writes: the reader at the end sees the whole message.
  app().room_messages.push_back(message(9600, 6, now_ + 30 * 600, "новое от алисы"));
  // scroll_to_end is not set again: being at the end is enough to follow. The first frame adds the
  // row, and the second can scroll by the range that now includes it.
  ui_.frame(draw);
  ui_.frame(draw);
  EXPECT_TRUE(whole_in_view("новое от алисы"));

  // A shorter window keeps the end in view.
  height = 260.0f;
  ui_.frame(draw);
  ui_.frame(draw);
  EXPECT_TRUE(whole_in_view("новое от алисы"));

  // A reader who scrolled up stays where they are.
  ImGui::SetCurrentContext(ui_.context());
  // ImGui builds a child window's name from its parent's name and the given id, so the window is
  // found by a part of its name. ImGui keeps the window object between frames, which lets the
  // pointer be used further down.
  ImGuiWindow* room = nullptr;
  ui_.frame([&] {
    draw();
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(w->Name).find("room") != std::string_view::npos) room = w;
  });
  ASSERT_NE(room, nullptr);
  ui_.move_mouse(view.GetCenter());
  ui_.frame(draw);
  ui_.io().AddMouseWheelEvent(0.0f, 5.0f);
  ui_.frame(draw);
  ui_.frame(draw);
  const float scrolled = room->Scroll.y;
  // The reader must really have left the end here; otherwise the list would rightly follow the new
  // message and the checks below would test the wrong case.
  ASSERT_LT(scrolled, room->ScrollMax.y - 1.0f);
  app().room_messages.push_back(message(9601, 6, now_ + 31 * 600, "ещё одно"));
  ui_.frame(draw);
  ui_.frame(draw);
  // Exact equality is meant: a row added below must not shift the position at all.
  EXPECT_EQ(room->Scroll.y, scrolled);
  EXPECT_FALSE(whole_in_view("ещё одно"));
}
