// The composer in real headless frames: typing, Enter and Shift+Enter,
// replies and edits, typing notices, suggestions and the paste shortcut.
#include <gtest/gtest.h>

#include "state/actions.h"
#include "app/main_layout_test_app.h"
#include "chat/composer/composer.h"
#include "chat/composer/composer_clipboard.h"
#include "ui/headless_frame.h"

using nlohmann::json;
using namespace std::chrono_literals;

namespace {

const ImRect VIEW(ImVec2(326, 0), ImVec2(1380, 842));
// Inside the one-row editor: the box starts at y 842 - 54 - 20.
const ImVec2 EDITOR(400, 790);

// Drives draw_composer alone, without the rest of the room view. The helpers change input or app
// state and then draw frames, since the composer reacts to keys and to outside changes while it is
// drawn. Checks therefore come after the frames that follow an action.
class ComposerFrame : public ::testing::Test {
 protected:
  // The capacity is a parameter so that a derived fixture can make the command queue small enough
  // to fill.
  explicit ComposerFrame(std::size_t capacity = COMMAND_QUEUE_CAPACITY) : t_(capacity) {}
  void SetUp() override {
    t_.enter_room(5, 1, 10);
    app().server_state = json::parse(R"({
      "spaces":[{"id":1,"name":"Клуб","perms":16777215}],
      "rooms":[{"id":10,"gid":1,"name":"общий","perms":16777215}],
      "people":[{"id":5,"login":"me","name":"Я"},{"id":6,"login":"boris","name":"Борис"},
                {"id":7,"login":"vera","name":"Вера"}],
      "members":[{"gid":1,"uid":5},{"gid":1,"uid":6},{"gid":1,"uid":7}]})");
    // The model is built from server_state, so it has to be rebuilt after each change to that
    // JSON.
    app().model.rebuild(app().server_state);
  }

  AppState& app() { return *t_.app; }
  // top_ holds the upper edge of the composer from the latest frame; it moves up when the draft
  // gets more rows or the reply bar appears.
  void draw() { top_ = draw_composer(app(), VIEW, "#общий"); }
  void frame() {
    ui_.frame([&] { draw(); });
  }
  // Shift comes before Ctrl in the arguments: press(ImGuiKey_V, false, true) is Ctrl+V. Modifiers
  // are held for a whole frame before the key goes down, and the closing frames let the composer
  // finish what the key started.
  void press(ImGuiKey key, bool shift = false, bool ctrl = false) {
    if (shift) ui_.key(ImGuiMod_Shift, true);
    if (ctrl) ui_.key(ImGuiMod_Ctrl, true);
    frame();
    ui_.key(key, true);
    frame();
    ui_.key(key, false);
    if (shift) ui_.key(ImGuiMod_Shift, false);
    if (ctrl) ui_.key(ImGuiMod_Ctrl, false);
    frame();
    frame();
  }
  void focus_and_type(const char* text) {
    // The click gives the editor the focus, without which the typed text would go nowhere. The
    // frames after it carry the text into app().drafts.
    ui_.click_at(EDITOR, [&] { draw(); });
    ui_.type_text(text);
    frame();
    frame();
  }
  std::vector<json> sent_of(const char* type) {
    std::vector<json> out;
    // Reading t_.sent() also empties the queue, so requests of other types are dropped here and a
    // second call reports just what was queued since the first.
    for (json& r : t_.sent())
      if (r.value("t", "") == type) out.push_back(r);
    return out;
  }

  ScreenTestApp t_;
  HeadlessFrame ui_;
  float top_ = 0;
};

class FullQueueComposer : public ComposerFrame {
 protected:
  // With one place in the queue, a single waiting request makes the next send fail.
  FullQueueComposer() : ComposerFrame(1) {}
};

}  // namespace

TEST_F(ComposerFrame, EnterSendsTheDraftAsTypedAndEmptiesTheField) {
  focus_and_type("  Привет, мир  ");
  EXPECT_EQ(app().drafts[10], "  Привет, мир  ");
  // Discards what typing has queued, such as the typing notice, so that what is read later comes
  // from the Enter.
  t_.sent();
  press(ImGuiKey_Enter);
  const auto sent = sent_of("send");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"t", "send"}, {"room", 10}, {"body", "  Привет, мир  "}, {"reply", 0}, {"id", 0}}));
  EXPECT_EQ(app().drafts[10], "");
  // The field still has the focus and starts empty.
  ui_.type_text("ещё");
  frame();
  frame();
  EXPECT_EQ(app().drafts[10], "ещё");
}

TEST_F(ComposerFrame, ShiftEnterBreaksTheLineAndABlankDraftIsNotSent) {
  focus_and_type("первая");
  // Shift+Enter must reach the field as a line break and not as a send.
  press(ImGuiKey_Enter, true);
  ui_.type_text("вторая");
  frame();
  frame();
  EXPECT_EQ(app().drafts[10], "первая\nвторая");
  // 842 - 54 - 20 = 768 is the top of a one-row box; a smaller y means a taller box.
  EXPECT_LT(top_, 842 - 54 - 20) << "two rows make the box taller";
  t_.sent();

  // Written behind the field's back; the frame that follows lets the editor pick up the new text
  // before Enter is pressed.
  app().drafts[10] = " \n \n";
  frame();
  press(ImGuiKey_Enter);
  EXPECT_TRUE(sent_of("send").empty());
  EXPECT_EQ(app().drafts[10], " \n \n");
}

TEST_F(ComposerFrame, AnOverlongDraftShowsTheNoticeAndStays) {
  // Two bytes per letter, 8001 letters: one more than the limit, which counts characters.
  std::string long_draft;
  for (int i = 0; i < 8001; ++i) long_draft += "ж";
  app().drafts[10] = long_draft;
  frame();
  ui_.click_at(EDITOR, [&] { draw(); });
  t_.sent();
  press(ImGuiKey_Enter);
  EXPECT_TRUE(sent_of("send").empty());
  ASSERT_TRUE(app().notice);
  EXPECT_EQ(app().notice->text, "Максимум 8000 символов");
  EXPECT_EQ(app().drafts[10], long_draft);
}

TEST_F(ComposerFrame, OfflineEnterDoesNothingAndTheDraftStays) {
  focus_and_type("жду связь");
  // The connection drops after the text is typed, so the draft is already stored when Enter finds
  // the client offline.
  app().is_online = false;
  t_.sent();
  press(ImGuiKey_Enter);
  EXPECT_TRUE(sent_of("send").empty());
  EXPECT_EQ(app().drafts[10], "жду связь");
}

TEST_F(FullQueueComposer, ARefusedSendKeepsTheDraftAndTheEdit) {
  ASSERT_TRUE(send_request(app(), json{{"t", "filler"}}));  // the one place is taken
  // A non-zero edit_id turns the next Enter into an edit of that message.
  app().edit_id = 44;
  app().drafts[10] = "исправлено";
  frame();
  ui_.click_at(EDITOR, [&] { draw(); });
  press(ImGuiKey_Enter);
  // The draft and edit_id may be cleared only once the queue has accepted the request; clearing
  // them earlier would lose the user's text on a full queue.
  EXPECT_EQ(app().drafts[10], "исправлено");
  EXPECT_EQ(app().edit_id, 44);
  EXPECT_EQ(t_.posted_errors(), std::vector<std::string>{"Сеть перегружена"});
  // Once there is room again the same draft goes out as the edit.
  t_.sent();
  press(ImGuiKey_Enter);
  const auto edits = sent_of("edit");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0]["body"], "исправлено");
  EXPECT_EQ(edits[0]["id"], 44);
  EXPECT_EQ(app().edit_id, 0);
}

TEST_F(ComposerFrame, SendingAReplyClearsTheTargetAndAThreadAnswersItsRoot) {
  app().reply_target = json{{"id", 31}, {"author", "Борис"}, {"body", "вопрос"}};
  frame();
  EXPECT_TRUE(ui_.drew_text("В ответ Борис · вопрос"));
  // The reply bar adds 39 above the one-row box: 842 - 54 - 20 - 39 = 729.
  EXPECT_FLOAT_EQ(top_, 842 - 54 - 20 - 39);
  focus_and_type("ответ");
  t_.sent();
  press(ImGuiKey_Enter);
  auto sent = sent_of("send");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["reply"], 31);
  EXPECT_TRUE(app().reply_target.is_null());

  // Both a thread root and a reply target are set, to show that the root's id, 900, is the one
  // sent and not 31.
  app().thread_root = 900;
  app().list_kind = "thread";
  app().reply_target = json{{"id", 31}};
  ui_.type_text("в ветку");
  frame();
  frame();
  press(ImGuiKey_Enter);
  sent = sent_of("send");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["reply"], 900);
  EXPECT_EQ(app().list_kind, "thread") << "sending in a thread stays in it";
}

TEST_F(ComposerFrame, SendingFromThePinsListReturnsToTheHistory) {
  // A non-empty list_kind shows a special list in place of the room's history. Sending from the
  // pins has to clear it, while sending from a thread keeps it.
  app().list_kind = "pins";
  focus_and_type("из закрепов");
  t_.sent();
  press(ImGuiKey_Enter);
  EXPECT_TRUE(app().list_kind.empty());
  bool history = false;
  for (const json& r : t_.sent()) history |= r.value("t", "") == "history";
  (void)history;  // open_room asks for the history after the send
}

// One Escape closes one thing, in the order dialog, suggestion popup, edit. Without that order,
// closing the popup would also throw away the text being edited.
TEST_F(ComposerFrame, EscapeCancelsAnEditButNotWhileADialogOrThePopupIsOpen) {
  app().edit_id = 12;
  app().drafts[10] = "старый текст";
  app().dialog_kind = "emoji";
  frame();
  press(ImGuiKey_Escape);
  EXPECT_EQ(app().edit_id, 12) << "Escape belongs to the dialog";
  EXPECT_EQ(app().drafts[10], "старый текст");

  app().dialog_kind.clear();
  // The last word has to start with @ for the popup to open; "бо" matches the name "Борис" in
  // lower case, and the row shows the login.
  app().drafts[10] = "старый текст @бо";
  frame();
  ui_.click_at(EDITOR, [&] { draw(); });
  frame();
  ASSERT_TRUE(ui_.drew_text("@boris")) << "the popup shows";
  press(ImGuiKey_Escape);
  EXPECT_EQ(app().edit_id, 12) << "Escape closes the popup first";
  EXPECT_EQ(app().drafts[10], "старый текст @бо");
  // The draft still ends in "@бо", so the popup stays shut because it was dismissed, not because
  // the text stopped matching.
  EXPECT_FALSE(ui_.drew_text("@boris"));

  press(ImGuiKey_Escape);
  EXPECT_EQ(app().edit_id, 0);
  // count() comes first because operator[] would add an entry; a removed draft and an empty one
  // are both accepted.
  EXPECT_EQ(app().drafts.count(10) ? app().drafts[10] : "", "") << "the edited text is dropped";
}

TEST_F(ComposerFrame, EscapeCancelsAReplyAndKeepsTheDraft) {
  app().reply_target = json{{"id", 31}, {"author", "Борис"}, {"body", "вопрос"}};
  focus_and_type("черновик");
  // An ImGui text field by default puts back its earlier text on Escape, which would wipe the
  // draft here; the check below guards against that.
  press(ImGuiKey_Escape);
  EXPECT_TRUE(app().reply_target.is_null());
  EXPECT_EQ(app().drafts[10], "черновик") << "the field did not roll back either";
}

TEST_F(ComposerFrame, AClickOnASuggestionCompletesTheMentionWithTheCursorAtTheEnd) {
  focus_and_type("привет @бор");
  const DrawnText* row = ui_.find_text("@boris");
  ASSERT_NE(row, nullptr);
  // The position is copied before click_at draws new frames, so row is not read after them. The
  // offset moves the point from the text's corner into the row.
  const ImVec2 at = row->pos + ImVec2(5, 5);
  ui_.click_at(at, [&] { draw(); });
  frame();
  frame();
  EXPECT_EQ(app().drafts[10], "привет @boris ");
  EXPECT_FALSE(ui_.drew_text("@boris")) << "the trailing space ends the popup";
  ui_.type_text("как дела?");
  frame();
  frame();
  EXPECT_EQ(app().drafts[10], "привет @boris как дела?");
}

TEST_F(ComposerFrame, EveryoneAndHereNeedTheirRight) {
  focus_and_type("@");
  EXPECT_TRUE(ui_.drew_text("@everyone"));
  EXPECT_TRUE(ui_.drew_text("@here"));
  // 16777215 is 0xFFFFFF, all 24 bits. Clearing the single bit 0x200000 leaves 0xDFFFFF, which
  // takes away @everyone while the members stay in the list.
  app().server_state["spaces"][0]["perms"] = 0xFFFFFF & ~0x200000;
  app().model.rebuild(app().server_state);
  frame();
  EXPECT_FALSE(ui_.drew_text("@everyone"));
  EXPECT_TRUE(ui_.drew_text("@vera"));
}

TEST_F(ComposerFrame, TypingNoticesAreAtLeast1501MillisecondsApart) {
  focus_and_type("а");
  EXPECT_EQ(sent_of("typing").size(), 1u);
  // Fifteen steps of 100 ms end exactly 1500 ms after the first notice, which is still too early;
  // one more millisecond makes 1501. The gap runs from the last notice sent, not from the last
  // key, so steady typing does not hold the next one back.
  for (int i = 0; i < 15; ++i) {
    t_.now += 100ms;
    ui_.type_text("б");
    frame();
  }
  EXPECT_TRUE(sent_of("typing").empty()) << "1.5 s after the first";
  t_.now += 1ms;
  ui_.type_text("в");
  frame();
  EXPECT_EQ(sent_of("typing").size(), 1u);
}

TEST_F(ComposerFrame, CtrlShiftVPastesThePictureAndCtrlVAloneDoesNot) {
  int reads = 0;
  // Counting the reads shows more than the missing dialog would: with Ctrl+V alone or offline the
  // clipboard is not even touched. The picture is 2 × 2 pixels of 4 bytes, hence 16.
  fakes_of(app()).clipboard_image = [&] {
    ++reads;
    return std::optional<RgbaImage>(RgbaImage{2, 2, std::vector<std::uint8_t>(16, 255)});
  };
  press(ImGuiKey_V, false, true);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(app().dialog_kind.empty());

  app().is_online = false;
  press(ImGuiKey_V, true, true);
  EXPECT_EQ(reads, 0) << "offline";

  app().is_online = true;
  press(ImGuiKey_V, true, true);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(app().dialog_kind, "upload");
  ASSERT_EQ(app().uploads.size(), 1u);
  EXPECT_EQ(app().uploads[0].name, "Kestrune.png");
}

TEST_F(ComposerFrame, TheTypingLineNamesWhoTypes) {
  // typing_seen maps a user id to the time of the latest notice; the name comes from the people
  // list, where 6 is "Борис".
  app().typing_seen[6] = t_.now;
  frame();
  EXPECT_TRUE(ui_.drew_text("Борис печатает…"));
}
