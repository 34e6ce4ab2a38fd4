// The message dialog's rows by rights and message kind, what its actions do
// to the record and the queue, and the image viewer's fit.
#include "chat/messages/message_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dialogs/dialog_screen_test.h"
#include "state/permissions.h"

using nlohmann::json;
using Row = MessageMenuRow;

namespace {

// SetUp stores OWN as the app's own uid, so a message built with it counts as the reader's own and
// one built with OTHER does not. MEMBER holds neither the pin nor the moderation right; cases that
// need them add them with |.
constexpr std::int64_t OWN = 5, OTHER = 6;
constexpr Permissions MEMBER = PERM_VIEW | PERM_SEND | PERM_REACT;

// Each test starts online as user 5 inside room 10 of space 1, with member rights and no forum. A
// test that needs other rights calls set_room again before it opens the dialog.
class MessageMenu : public DialogScreenTest {
 protected:
  void SetUp() override {
    app().own_uid = OWN;
    app().current_space = 1;
    app().current_room = 10;
    app().is_online = true;
    set_room(MEMBER, false);
  }
  // Replaces the whole server state, so a second call in one test keeps nothing of the first. The
  // ids 1 and 10 must match current_space and current_room from SetUp, or the rights given here
  // would belong to a room the user is not in.
  void set_room(Permissions perms, bool forum, std::int64_t other = 0) {
    app().server_state =
        json{{"spaces", json::array({{{"id", 1}, {"name", "клуб"}, {"other", other}}})},
             {"rooms",
              json::array({{{"id", 10}, {"gid", 1}, {"name", "общий"}, {"perms", perms}, {"forum", forum ? 1 : 0}}})}};
    // The model is built from server_state, so the rebuild has to follow the assignment.
    app().model.rebuild(app().server_state);
  }
};

// update() overwrites keys that exist and adds the others: {"reply", 40} replaces the default 0,
// while {"pin", 1} is added.
json message(std::int64_t uid, json extra = json::object()) {
  json m{{"id", 77}, {"uid", uid}, {"body", "исходный текст"}, {"reply", 0}};
  m.update(extra);
  return m;
}

}  // namespace

// Rows are compared as an ordered list, so a row in the wrong place fails just like a missing one.
// The poll and sticker cases run with PERM_VIEW alone: react and reply go, but remove stays
// because the message is the reader's own.
TEST_F(MessageMenu, RowsFollowRightsAuthorshipAndMessageKind) {
  struct Case {
    const char* what;
    Permissions perms;
    std::int64_t other;  // the space is a direct conversation when not 0
    json message;
    std::vector<Row> rows;
  } cases[] = {
      {"own text",
       MEMBER,
       0,
       message(OWN),
       {Row::react, Row::reply, Row::save, Row::copy, Row::thread, Row::edit, Row::remove}},
      {"someone else's text", MEMBER, 0, message(OTHER), {Row::react, Row::reply, Row::save, Row::copy, Row::thread}},
      {"a moderator may delete but not edit another's",
       MEMBER | PERM_MODERATE_MESSAGES | PERM_PIN,
       0,
       message(OTHER),
       {Row::react, Row::reply, Row::save, Row::copy, Row::thread, Row::pin, Row::remove}},
      {"own open poll",
       PERM_VIEW,
       0,
       message(OWN, {{"choices", json::array({"a", "b"})}, {"closed", false}}),
       {Row::save, Row::copy, Row::thread, Row::end_poll, Row::remove}},
      {"a closed poll cannot be ended",
       PERM_VIEW,
       0,
       message(OWN, {{"choices", json::array({"a"})}, {"closed", true}}),
       {Row::save, Row::copy, Row::thread, Row::remove}},
      {"a poll without \"closed\" cannot be ended",
       PERM_VIEW,
       0,
       message(OWN, {{"choices", json::array({"a"})}}),
       {Row::save, Row::copy, Row::thread, Row::remove}},
      {"own sticker", PERM_VIEW, 0, message(OWN, {{"emote", "a1"}}), {Row::save, Row::copy, Row::thread, Row::remove}},
      {"pin in a direct conversation without the right",
       PERM_VIEW,
       42,
       message(OTHER),
       {Row::save, Row::copy, Row::thread, Row::pin}},
  };
  for (const auto& c : cases) {
    set_room(c.perms, false, c.other);
    EXPECT_EQ(message_menu_rows(app(), c.message), c.rows) << c.what;
  }
}

TEST_F(MessageMenu, EditFillsTheComposerAndDropsTheReplyTarget) {
  // Both values are set beforehand to show that editing clears the reply target and overwrites a
  // draft already typed for the room.
  app().reply_target = json{{"id", 3}};
  app().drafts[10] = "набранное";
  open_dialog(app(), "message", message(OWN));
  click("Изменить");
  EXPECT_EQ(app().dialog_kind, "");
  EXPECT_EQ(app().edit_id, 77);
  EXPECT_TRUE(app().reply_target.is_null());
  EXPECT_EQ(app().drafts[10], "исходный текст");
  EXPECT_TRUE(t_.sent().empty());
}

TEST_F(MessageMenu, DeleteAsksFirstAndConfirmingSendsIt) {
  open_dialog(app(), "message", message(OWN));
  click("Удалить");
  // An assert, because the next click needs the confirm dialog's button. Until that click the
  // queue must stay empty.
  ASSERT_EQ(app().dialog_kind, "confirm");
  EXPECT_EQ(app().dialog_data["what"], DELETE_QUESTION);
  EXPECT_TRUE(t_.sent().empty());
  click("Подтвердить");
  const auto sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (json{{"t", "delete"}, {"room", 10}, {"id", 77}}));
}

TEST_F(MessageMenu, PinLabelFollowsThePinAndSendsOneToggle) {
  set_room(MEMBER | PERM_PIN, false);
  open_dialog(app(), "message", message(OTHER, {{"pin", 1}}));
  click("Открепить");
  const auto sent = t_.sent();
  ASSERT_EQ(sent.size(), 1u);
  // The request names only the room and the message, not the wanted state, so the same request
  // serves to pin and to unpin.
  EXPECT_EQ(sent[0], (json{{"t", "pin"}, {"room", 10}, {"id", 77}}));
  EXPECT_EQ(app().dialog_kind, "");
}

TEST_F(MessageMenu, ReplyInAForumOpensTheThreadOfTheRoot) {
  struct Case {
    std::int64_t reply;
    std::int64_t root;
  } cases[] = {{40, 40}, {0, 77}, {-3, 77}};
  // Only a positive reply id is taken as the thread's root: 40 opens thread 40, while 0 and -3
  // fall back to the message's own id 77.
  for (const auto& c : cases) {
    set_room(MEMBER, true);
    open_dialog(app(), "message", message(OTHER, {{"reply", c.reply}}));
    click("Ответить");
    const auto sent = t_.sent();
    // One fixture serves all rounds, so a size of 1 each time also relies on sent() returning just
    // what was queued since the last call.
    ASSERT_EQ(sent.size(), 1u) << c.reply;
    EXPECT_EQ(sent[0], (json{{"t", "thread"}, {"room", 10}, {"id", c.root}})) << c.reply;
    EXPECT_TRUE(app().reply_target.is_null());
  }
}

TEST_F(MessageMenu, ReplyElsewhereMakesTheMessageTheReplyTarget) {
  // An edit is under way when the reply starts; it must end (edit_id back to 0), as the composer
  // is either editing or replying.
  app().edit_id = 12;
  open_dialog(app(), "message", message(OTHER));
  click("Ответить");
  EXPECT_EQ(app().reply_target["id"], 77);
  EXPECT_EQ(app().edit_id, 0);
  EXPECT_TRUE(t_.sent().empty());
}

TEST_F(MessageMenu, ReactOpensThePickerForThisMessage) {
  open_dialog(app(), "message", message(OTHER));
  click("Добавить реакцию");
  EXPECT_EQ(app().dialog_kind, "emoji");
  EXPECT_EQ(app().dialog_data["id"], 77);
}

TEST(PhotoScale, FitsTheWidthOrTheHeightWhicheverComesFirst) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The expected scale is the smaller of width / w and (screen - 170) / h. For the 16 px icon on a
  // screen of 842 that is 600 / 16 = 37.5 against 672 / 16 = 42. A limit that is not positive and
  // finite drops out, so width 0 leaves 672 / 100 = 6.72, and with no limit left there is no
  // scale.
  struct Case {
    float width, screen;
    int w, h;
    std::optional<float> scale;
  } cases[] = {
      {600, 2000, 1200, 100, 0.5f},  // twice the content width: half size
      {600, 500, 16, 16, 20.625f},   // a tiny icon grows to the height limit (330 / 16)
      {600, 842, 16, 16, 37.5f},     // ... or to the width when that comes first
      {600, 170, 100, 100, 6.0f},    // no room under the header: the width decides
      {600, 100, 100, 100, 6.0f},         {600, nan, 100, 100, 6.0f}, {600, 842, 0, 100, std::nullopt},
      {600, 842, 100, 0, std::nullopt},   {0, 842, 100, 100, 6.72f},  {0, 100, 100, 100, std::nullopt},
      {inf, inf, 100, 100, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto scale = photo_scale(c.width, c.screen, c.w, c.h);
    // Must stop the test on a mismatch, since both optionals are dereferenced below.
    ASSERT_EQ(scale.has_value(), c.scale.has_value()) << c.width << " " << c.screen << " " << c.w << "x" << c.h;
    if (scale) {
      EXPECT_NEAR(*scale, *c.scale, 1e-4) << c.width << " " << c.screen << " " << c.w << "x" << c.h;
    }
  }
}

TEST_F(MessageMenu, ViewerWaitsForThePictureThenDrawsItScaled) {
  open_dialog(app(), "photo", message(OTHER, {{"file", "f1"}}));
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.drew_text(PHOTO_WAITING_TEXT));
  std::vector<std::uint8_t> pixels(840 * 10 * 4, 255);
  // The texture is stored under the message's "file" value, which is how the next frame finds it.
  app().textures.put("f1", pixels.data(), 840, 10);
  ImVec2 size;
  // GetItemRectSize reports the last item submitted, so it has to be read right after draw() and
  // inside the same frame.
  ui_.frame([&] {
    draw();
    size = ImGui::GetItemRectSize();
  });
  EXPECT_FALSE(ui_.drew_text(PHOTO_WAITING_TEXT));
  // 840 px shrink to a width of 420, a scale of 0.5, which turns the height of 10 into 5.
  EXPECT_NEAR(size.x, 420, 0.5);
  EXPECT_NEAR(size.y, 5, 0.5);
}
