// The invitations dialog: its defaults, the owner's role picker, the
// requests it sends and the links it copies.
#include "dialogs/invites.h"

#include <gtest/gtest.h>

#include "base/scoped_time_zone.h"
#include "dialogs/dialog_screen_test.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/theme.h"

using nlohmann::json;

namespace {

// The right to invite, the rank and the roles come from the state built in set_role, so a test
// changes the user's standing by calling it before open().
class Invites : public DialogScreenTest {
 protected:
  void SetUp() override {
    app().own_uid = 5;
    app().current_space = 1;
    app().is_online = true;
    set_role(2);
  }
  // Replaces the whole state and rebuilds the model from it, because dialogs read the rebuilt
  // model as well. In these tests rank 2 is the owner, 1 a moderator and 0 a plain member. Role 8
  // belongs to space 2, not to the open space 1.
  void set_role(std::int64_t role, Permissions perms = PERMS_ALL) {
    app().server_state =
        json{{"spaces",
              json::array({{{"id", 1}, {"name", "клуб"}, {"code", "PERMCODE"}, {"role", role}, {"perms", perms}}})},
             {"roles",
              json::array({{{"id", 7}, {"gid", 1}, {"name", "Гость"}}, {{"id", 8}, {"gid", 2}, {"name", "Чужая"}}})}};
    app().model.rebuild(app().server_state);
  }
  // Opening already asks the service for the links. Checking that here also takes the request off
  // the sent list, so a later t_.sent() holds just what the test's own clicks added.
  void open() {
    open_dialog(app(), "invite", json::object());
    EXPECT_EQ(t_.sent(), (std::vector<json>{{{"t", "invite_list"}, {"space", 1}}}));
  }
  // Expiry times are shown in local time, so the zone is pinned: 1781552400 is 15 June, 19:40 in
  // UTC.
  ScopedTimeZone utc_{"UTC"};
};

}  // namespace

// The last path segment of the base gives way to "download", while the scheme, port and IPv6
// brackets stay. The code goes into the fragment, which a browser does not send to the host.
TEST(InviteLinks, TheDownloadPageOfTheServiceHostCarriesTheWholeCode) {
  struct Case {
    const char* base;
    const char* link;
  } cases[] = {
      {"https://chat.example.org/ks", "https://chat.example.org/download#join/abcdefghijklmnopqrstuvwxyz"},
      {"https://localhost:47601/ks", "https://localhost:47601/download#join/abcdefghijklmnopqrstuvwxyz"},
      {"https://[::1]:8443/ks", "https://[::1]:8443/download#join/abcdefghijklmnopqrstuvwxyz"},
  };
  for (const auto& c : cases) EXPECT_EQ(invite_web_link(c.base, "abcdefghijklmnopqrstuvwxyz"), c.link) << c.base;
  EXPECT_EQ(invite_web_link("https://h/ks", ""), "https://h/download#join/");
}

TEST(InviteLinks, RowDetailsNameExpiryUsesAndRole) {
  ScopedTimeZone utc("UTC");
  const json roles = json::array({{{"id", 7}, {"name", "Гость"}}});
  EXPECT_EQ(invite_row_details(json{{"expires", 1781552400}, {"uses", 1}, {"quota", 1}, {"role_id", 7}}, roles),
            "До 15.06 19:40   ·   1 / 1   Гость");
  // Missing counters read as 0, and the unknown role 99 leaves its name empty, so the text ends in
  // the three spaces that come before a name.
  EXPECT_EQ(invite_row_details(json{{"expires", 1781552400}, {"role_id", 99}}, roles), "До 15.06 19:40   ·   0 / 0   ");
}

TEST_F(Invites, AFreshDialogWritesItsDefaultsAndTheOwnerSeesTheRolePicker) {
  open();
  ui_.frame([&] { draw(); });
  EXPECT_EQ(app().dialog_data["seconds"], 86400);
  EXPECT_EQ(app().dialog_data["quota"], 1);
  EXPECT_EQ(app().dialog_data["role_id"], 0);
  EXPECT_TRUE(ui_.drew_text("PERMCODE"));
  EXPECT_FALSE(ui_.drew_text(INVITE_ROLE_WARNING));
  // The picker's choice lives in dialog_data, so writing it there has the same effect on the next
  // frame as choosing the role.
  app().dialog_data["role_id"] = 7;
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.drew_text(INVITE_ROLE_WARNING));
  click("Создать временную ссылку");
  EXPECT_EQ(t_.sent(),
            (std::vector<json>{{{"t", "invite_add"}, {"space", 1}, {"quota", 1}, {"seconds", 86400}, {"role_id", 7}}}));
  EXPECT_EQ(app().dialog_kind, "invite") << "the dialog stays open for the new link";
}

TEST_F(Invites, AModeratorCreatesLinksWithoutARole) {
  set_role(1, PERM_INVITES);
  open();
  // The request carries 100: an oversized quota is brought down to the limit before it is sent.
  app().dialog_data["quota"] = 250;  // beyond the slider
  click("Создать временную ссылку");
  // Without the picker no role is stored, yet the request still names role_id, as 0.
  EXPECT_FALSE(app().dialog_data.contains("role_id"));
  EXPECT_EQ(
      t_.sent(),
      (std::vector<json>{{{"t", "invite_add"}, {"space", 1}, {"quota", 100}, {"seconds", 86400}, {"role_id", 0}}}));
}

TEST_F(Invites, WithoutTheInviteRightTheDialogClosesItself) {
  set_role(0, PERMS_DEFAULT);
  // The list request goes out even without the right; the dialog closes when it is drawn.
  open();
  ui_.frame([&] { draw(); });
  EXPECT_EQ(app().dialog_kind, "");
}

TEST_F(Invites, ActiveLinksMarkTheNewOneAndShortenLongCodes) {
  open();
  app().dialog_data["invitations"] =
      json::array({{{"code", "short1"}, {"expires", 1781552400}, {"uses", 0}, {"quota", 3}},
                   {{"code", "abcdefghijklmnopqrstuvwxyz"}, {"expires", 1781552400}, {"uses", 1}, {"quota", 1}}});
  // The new link is recognised by its full code, although its row shows the first 18 of the 26
  // letters and an ellipsis.
  app().dialog_data["created"] = "abcdefghijklmnopqrstuvwxyz";
  ui_.frame([&] { draw(); });
  const DrawnText* fresh = ui_.find_text("abcdefghijklmnopqr…");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->color, COLOR_GREEN);
  const DrawnText* other = ui_.find_text("short1");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->color, TEXT_BRIGHT);
  EXPECT_TRUE(ui_.drew_text("До 15.06 19:40   ·   1 / 1   "));
}

TEST_F(Invites, ReplacingThePermanentCodeAsksFirst) {
  open();
  ui_.frame([&] { draw(); });
  const DrawnText* icon = ui_.find_text("refresh-cw");
  ASSERT_NE(icon, nullptr);
  ui_.click_at({icon->pos.x + 2, icon->pos.y + 2}, [&] { draw(); });
  ASSERT_EQ(app().dialog_kind, "confirm");
  // The request waits in the confirmation's data under "cmd".
  EXPECT_EQ(app().dialog_data["cmd"], (json{{"t", "invite"}, {"space", 1}}));
  EXPECT_EQ(app().dialog_data["what"], REPLACE_CODE_QUESTION);
}
