// The user card and the members list: which parts the card shows for which
// rights and member, what its buttons send, and who the list holds.
#include "dialogs/user_card.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "dialogs/dialog_layer.h"
#include "dialogs/dialog_screen_test.h"
#include "state/dialog_state.h"
#include "ui/headless_frame.h"

using nlohmann::json;

namespace {
// A member record with this role and position.
json holding(std::int64_t role, std::int64_t position) { return {{"role", role}, {"position", position}}; }
}  // namespace

// Each row feeds plan_user_card one combination and states the whole expected plan. Management
// needs a positive person id, a member record, a management right and an own position strictly
// above the member's: 1000 against 1000, or 2000 against 2000, already hides it. Role 3 hides it
// too, even at position 0 under an owner at 2000.
TEST(UserCardPlan, RightsAndTheMemberDecideTheManagementSection) {
  const json owner = holding(2, 2000), moderator = holding(1, 1000), member = holding(0, 0),
             mod_member = holding(1, 1000);
  // The first fields are the inputs, with own as the viewer's member record; from actions on they
  // are the expected results. Rows are filled by position, so a new field has to be added to every
  // row in the same place.
  struct Case {
    const char* what;
    std::int64_t person;
    json member, own;
    Permissions rights;
    bool actions, manage, owner_tools, kick, ban;
    std::int64_t role_sent;
  } cases[] = {
      {"owner on a member", 7, member, owner, PERMS_ALL, true, true, true, true, true, 1},
      {"owner on a moderator withdraws", 7, mod_member, owner, PERMS_ALL, true, true, true, true, true, 0},
      {"any other role value grants", 7, holding(5, 0), owner, PERMS_ALL, true, true, true, true, true, 1},
      {"moderator with the kick right", 7, member, moderator, PERMS_DEFAULT | PERM_KICK, true, true, false, true, false,
       1},
      {"moderator with voice only", 7, member, moderator, PERMS_DEFAULT | PERM_MODERATE_VOICE, true, true, false, false,
       false, 1},
      {"no management right", 7, member, moderator, PERMS_DEFAULT, true, false, false, false, false, 1},
      {"same position", 7, mod_member, moderator, PERMS_ALL, true, false, false, false, false, 1},
      {"owner's position not lower", 7, holding(0, 2000), owner, PERMS_ALL, true, false, false, false, false, 1},
      {"role 3 shows chips only", 7, holding(3, 0), owner, PERMS_ALL, true, false, false, false, false, 1},
      {"no member record", 7, nullptr, owner, PERMS_ALL, true, false, false, false, false, 1},
      {"unknown person", 0, member, owner, PERMS_ALL, false, false, false, false, false, 1},
      {"negative id", -3, member, owner, PERMS_ALL, false, false, false, false, false, 1},
  };
  for (const auto& c : cases) {
    const UserCardPlan plan = plan_user_card(c.person, c.member, c.own, c.rights);
    EXPECT_EQ(plan.actions, c.actions) << c.what;
    EXPECT_EQ(plan.manage, c.manage) << c.what;
    EXPECT_EQ(plan.owner_tools, c.owner_tools) << c.what;
    EXPECT_EQ(plan.kick, c.kick) << c.what;
    EXPECT_EQ(plan.ban, c.ban) << c.what;
    // role_sent is compared only where the management section shows; the 1 in the other rows is a
    // filler. A role of 1 is answered with 0, while 0 and 5 both give 1.
    if (plan.manage) {
      EXPECT_EQ(plan.role_sent, c.role_sent) << c.what;
    }
  }
}

TEST(MembersList, OnlyKnownPeopleWhoAreMembersOfTheSpaceAreListedInPeopleOrder) {
  // The people come as 3, 1, 2, 4 and the members of space 1 as 1, 3, 99, so the expected 3, 1
  // proves that the order is taken from people. 2 belongs to space 2, 4 has no membership and 99
  // has no person record.
  const json state{
      {"people", json::array({{{"id", 3}}, {{"id", 1}}, {{"id", 2}}, {{"id", 4}}})},
      {"members",
       json::array(
           {{{"gid", 1}, {"uid", 1}}, {{"gid", 1}, {"uid", 3}}, {{"gid", 2}, {"uid", 2}}, {{"gid", 1}, {"uid", 99}}})}};
  EXPECT_EQ(space_member_people(state, 1), (std::vector<std::int64_t>{3, 1}));
  // A state without either array gives an empty list instead of an exception.
  EXPECT_TRUE(space_member_people(json::object(), 1).empty());
}

namespace {
// Person 5 owns space 1 at position 2000; person 7 is a plain member at position 0 and an accepted
// contact. That makes both the management buttons and the friend removal available on the card.
class UserCard : public DialogScreenTest {
 protected:
  void SetUp() override {
    app().own_uid = 5;
    app().current_space = 1;
    app().server_state = json{
        {"spaces", json::array({{{"id", 1}, {"name", "клуб"}, {"role", 2}, {"position", 2000}, {"perms", 0xFFFFFF}}})},
        {"people", json::array({{{"id", 5}, {"name", "Алиса"}, {"login", "alice"}},
                                {{"id", 7}, {"name", "Борис"}, {"login", "boris"}}})},
        {"members", json::array({{{"gid", 1}, {"uid", 5}, {"role", 2}, {"position", 2000}},
                                 {{"gid", 1}, {"uid", 7}, {"role", 0}, {"position", 0}}})},
        {"contacts", json::array({{{"sender", 5}, {"target", 7}, {"accepted", 1}}})},
        {"blocked", json::array()}};
    // The model is built from server_state, so this has to follow the assignment above.
    app().model.rebuild(app().server_state);
  }
  void open_boris() { open_dialog(app(), "user", json{{"id", 7}, {"name", "Борис"}, {"login", "boris"}}); }
};
}  // namespace

TEST_F(UserCard, TheKickGoesOutOnlyThroughTheConfirmation) {
  open_boris();
  click("Исключить");
  // The first click must send nothing: the request waits in the confirm dialog's "cmd" and goes
  // out unchanged on the second click.
  EXPECT_TRUE(t_.sent().empty());
  ASSERT_EQ(app().dialog_kind, "confirm");
  EXPECT_EQ(app().dialog_data["what"], KICK_QUESTION);
  EXPECT_EQ(app().dialog_data["cmd"], (json{{"t", "kick"}, {"space", 1}, {"user", 7}}));
  click("Подтвердить");
  EXPECT_EQ(t_.sent(), (std::vector<json>{{{"t", "kick"}, {"space", 1}, {"user", 7}}}));
}

TEST_F(UserCard, TheButtonsSendForThisPersonAndCloseTheCard) {
  struct Case {
    const char* button;
    json request;
  } cases[] = {
      {"Написать", {{"t", "dm"}, {"user", 7}}},
      {"Удалить из друзей", {{"t", "remove"}, {"user", 7}, {"login", "boris"}}},
      {"Заблокировать", {{"t", "block"}, {"user", 7}}},
      {"Назначить модератором", {{"t", "role"}, {"space", 1}, {"user", 7}, {"role", 1}}},
  };
  for (const auto& c : cases) {
    // The card is opened anew on each pass because the button of the previous pass closed it.
    open_boris();
    click(c.button);
    // The whole list is compared, so a second request, or one left over from an earlier pass,
    // fails the case.
    EXPECT_EQ(t_.sent(), (std::vector<json>{c.request})) << c.button;
    EXPECT_EQ(app().dialog_kind, "") << c.button;
  }
  open_boris();
  click("Передать права владельца");
  EXPECT_EQ(app().dialog_kind, "transfer");
  // Handing over ownership leads to another dialog that receives the id alone, without the name
  // and login the card was opened with.
  EXPECT_EQ(app().dialog_data, (json{{"id", 7}}));
}

TEST_F(UserCard, OutsideTheirCallThereIsNoVolumeAndInItTheSliderIsSaved) {
  open_boris();
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.drew_text("Громкость"));
  // The volume shows only when the person's voice room equals the own call room: 13 against 12
  // hides it, 12 against 12 shows it.
  app().call_room = 12;
  app().presence = json{{"people", json::array({{{"id", 7}, {"voice", 13}}})}};
  app().model.apply_presence(app().presence);
  ui_.frame([&] { draw(); });
  EXPECT_FALSE(ui_.drew_text("Громкость")) << "another voice room";
  app().presence = json{{"people", json::array({{{"id", 7}, {"voice", 12}, {"share", true}}})}};
  app().model.apply_presence(app().presence);
  // A setting of the wrong type must neither stop the card from drawing nor survive the first move
  // of the slider, which replaces it with an object.
  app().settings["person_volume"] = "broken";
  ui_.frame([&] { draw(); });
  // This has to be fatal, since the click below is placed from the caption's position.
  ASSERT_TRUE(ui_.drew_text("Громкость"));
  EXPECT_TRUE(ui_.drew_text("Смотреть трансляцию"));
  const DrawnText* caption = ui_.find_text("Громкость");
  // The slider sits below its caption across the content width: a click at its far left sets 0.
  ui_.click_at({caption->pos.x + 1, caption->pos.y + 30}, [&] { draw(); });
  ASSERT_TRUE(app().settings["person_volume"].is_object());
  // The volumes are keyed by the person's id as a string, and only the person whose slider moved
  // gets an entry.
  EXPECT_EQ(app().settings["person_volume"].size(), 1u);
  EXPECT_LT(app().settings["person_volume"]["7"].get<double>(), 100.0);
}

TEST_F(UserCard, TheMembersListOpensTheCardOrTheOwnProfile) {
  open_dialog(app(), "members", json::object());
  click("Борис");
  EXPECT_EQ(app().dialog_kind, "user");
  EXPECT_EQ(app().dialog_data["id"], 7);
  // The first click replaced the list with the card, so it is opened again. Alice's id equals
  // own_uid, which leads to the profile instead of a card.
  open_dialog(app(), "members", json::object());
  click("Алиса");
  EXPECT_EQ(app().dialog_kind, "profile");
}
