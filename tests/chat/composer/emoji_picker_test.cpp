// The emoji dialog in reaction and composer mode, its sticker groups and
// requests, and the call reactions.
#include "chat/composer/emoji_picker.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "base/utf8.h"
#include "dialogs/dialog_layer.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/headless_frame.h"

using nlohmann::json;

namespace {

// The space with id 1 and room 10 match the ids the fixture enters, so the groups and permission
// checks have a current space and room to work from.
class EmojiPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.enter_room(5, 1, 10);
    app().server_state =
        json{{"spaces", json::array({{{"id", 1}, {"name", "клуб"}}, {{"id", 2}, {"name", "дом"}}})},
             {"rooms", json::array({{{"id", 10}, {"gid", 1}, {"name", "общий"}, {"perms", PERM_SEND | PERM_ATTACH}}})}};
    // The dialog reads rooms and spaces through the model, so a test that edits server_state
    // rebuilds it before the next draw.
    app().model.rebuild(app().server_state);
  }
  AppState& app() { return *t_.app; }
  // The kind is read at each call, so once a click has closed the dialog a further call draws the
  // empty kind instead of the old dialog.
  void draw() { draw_dialog(app(), app().dialog_kind, 420, 842); }
  // A click on the first emoji button of the grid (its top-left corner is the dialog's).
  void click_first_emoji() {
    // ImGui tests the mouse against a layout it has already seen, hence one plain frame before the
    // click.
    ui_.frame([&] { draw(); });
    ui_.click_at({20, 20}, [&] { draw(); });
  }

  ScreenTestApp t_;
  HeadlessFrame ui_;
};

// A record without a name comes out as an empty string, so it still takes its place in the
// comparison.
std::vector<std::string> names(const StickerGroup& group) {
  std::vector<std::string> out;
  for (const auto& r : group.records) out.push_back(r.value("name", ""));
  return out;
}

}  // namespace

TEST(QuickEmoji, TwentyFourSingleCodePointsInTheirOrder) {
  ASSERT_EQ(QUICK_EMOJI.size(), 24u);
  EXPECT_EQ(utf8_decode(QUICK_EMOJI[0], 0).code, U'\U0001F44D');
  // The heart carries no variation selector.
  EXPECT_EQ(std::string(QUICK_EMOJI[1]), "\xE2\x9D\xA4");
  EXPECT_EQ(utf8_decode(QUICK_EMOJI[23], 0).code, U'\u2705');
  // A variation selector, a skin tone or a joined sequence would raise the count to 2 or more.
  for (const char* emoji : QUICK_EMOJI) EXPECT_EQ(utf8_length(emoji), 1u) << emoji;
}

// Groups come as the current space, then other spaces, then 0 for records whose gid is absent or
// not a number: the string "1" puts "wolf" under 0, not under space 1. A group with no match is
// left out, and the nameless record appears only while the search is empty. "  CAT " is trimmed
// and matched inside names, so it finds both "cat" and "CATFISH".
TEST(StickerGroups, CurrentSpaceFirstAndSearchIgnoresCaseAndBlanks) {
  const json emotes = json::array({{{"gid", 2}, {"name", "Dog"}},
                                   {{"gid", 1}, {"name", "cat"}},
                                   {{"name", "котик"}},
                                   {{"gid", 2}, {"name", "CATFISH"}},
                                   {{"gid", "1"}, {"name", "wolf"}},
                                   {{"gid", 1}}});
  struct Case {
    const char* search;
    std::vector<std::int64_t> spaces;
    std::vector<std::vector<std::string>> records;
  } cases[] = {
      {"", {1, 2, 0}, {{"cat", ""}, {"Dog", "CATFISH"}, {"котик", "wolf"}}},
      {"  CAT ", {1, 2}, {{"cat"}, {"CATFISH"}}},
      {"КОТ", {0}, {{"котик"}}},
      {"нет", {}, {}},
  };
  for (const auto& c : cases) {
    const auto groups = sticker_groups(emotes, 1, c.search);
    // The loop indexes the expected lists by the group number, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(groups.size(), c.spaces.size()) << c.search;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      EXPECT_EQ(groups[i].space, c.spaces[i]) << c.search;
      EXPECT_EQ(names(groups[i]), c.records[i]) << c.search;
    }
  }
}

TEST(StickerRequest, CarriesTheSwitchAsItStandsAndThePictureAsTheRecordHoldsIt) {
  const json record{{"gid", 1}, {"name", "cat"}, {"image", "pet3"}};
  // The name travels in the body between colons and the picture under "emote"; an unset switch
  // stays null instead of turning into false.
  EXPECT_EQ(
      sticker_request(10, record, nullptr, 0),
      (json{{"t", "send"}, {"room", 10}, {"body", ":cat:"}, {"large", nullptr}, {"emote", "pet3"}, {"reply", 0}}));
  EXPECT_EQ(sticker_request(10, record, true, 8)["large"], true);
  EXPECT_EQ(sticker_request(10, record, true, 8)["reply"], 8);
}

TEST_F(EmojiPicker, ForAMessageAClickReactsAndClosesWithoutTouchingTheDraft) {
  app().drafts[10] = "черновик";
  open_dialog(app(), "emoji", json{{"id", 77}, {"body", "x"}});
  click_first_emoji();
  const auto sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"t", "react"}, {"room", 10}, {"id", 77}, {"emoji", QUICK_EMOJI[0]}}));
  EXPECT_EQ(app().dialog_kind, "");
  EXPECT_EQ(app().drafts[10], "черновик");
}

TEST_F(EmojiPicker, WithoutAMessageIdAClickAppendsToTheDraft) {
  // Only a non-zero number selects reaction mode. A missing id, 0 and the string "77" all lead to
  // the draft.
  for (const json& id : {json(nullptr), json(0), json("77")}) {
    app().drafts[10] = "привет ";
    json data = json::object();
    if (!id.is_null()) data["id"] = id;
    open_dialog(app(), "emoji", data);
    click_first_emoji();
    EXPECT_TRUE(t_.sent().empty()) << id;
    EXPECT_EQ(app().drafts[10], std::string("привет ") + QUICK_EMOJI[0]) << id;
    EXPECT_EQ(app().dialog_kind, "") << id;
  }
  // With no draft stored for the room, the emoji alone becomes the draft.
  app().drafts.erase(10);
  open_dialog(app(), "emoji", json::object());
  click_first_emoji();
  EXPECT_EQ(app().drafts[10], QUICK_EMOJI[0]);
}

TEST_F(EmojiPicker, StickersShowOnlyWithTheAttachRightAndWithEmoji) {
  open_dialog(app(), "emoji", json::object());
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.drew_text("клуб")) << "no emoji: no sticker part";
  // The record belongs to space 2 while space 1 is current, so other spaces' stickers are offered
  // too.
  app().server_state["emotes"] = json::array({{{"gid", 2}, {"name", "dog"}, {"image", "pet1"}}});
  app().model.rebuild(app().server_state);
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.drew_text("дом"));
  // The emotes stay in the state, so the missing attach right alone hides them.
  app().server_state["rooms"][0]["perms"] = PERM_SEND;
  app().model.rebuild(app().server_state);
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.drew_text("дом"));
}

TEST_F(EmojiPicker, CallReactionsCloseOutsideACallAndGoToTheCallRoomInIt) {
  open_dialog(app(), "reactions", json::object());
  // No click is needed: drawing the dialog outside a call closes it.
  ui_.frame([&] { draw(); });
  EXPECT_EQ(app().dialog_kind, "");
  // Room 30 differs from the open room 10, which shows whose id the request takes.
  app().call_room = 30;
  open_dialog(app(), "reactions", json::object());
  click_first_emoji();
  const auto sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"t", "call_reaction"}, {"room", 30}, {"emoji", QUICK_EMOJI[0]}}));
  EXPECT_EQ(app().dialog_kind, "");
}
