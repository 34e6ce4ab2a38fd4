/*
 * Checks the forms for spaces, friends, polls, groups and profiles, first through their plain
 * functions and then by clicking in headless frames. The fixture draws the open dialog through
 * host_dialog, finds buttons by fill colour instead of label, and compares the queued requests.
 * sent() hands over what was queued since its last call, so a test reads it after each click it
 * cares about. Friends and spaces come from server_state, which needs model.rebuild after a change
 * and before the dialog is drawn.
 */
#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/dialog_host.h"
#include "dialogs/dialog_layer.h"
#include "dialogs/group_dialog.h"
#include "dialogs/profile_editor.h"
#include "dialogs/space_forms.h"
#include "ui/headless_frame.h"
#include "ui/theme.h"

// Trimming comes first and covers Unicode spaces such as U+00A0 and U+2003; then the leading "@"
// signs go. An "@" further in stays, so "@a@b" becomes "a@b", and a lone "@" leaves nothing.
TEST(SpaceForms, FriendLoginDropsSpacesAndEveryLeadingAt) {
  struct Case {
    const char* typed;
    const char* sent;
  } cases[] = {
      {"  @@boris ", "boris"}, {"vera", "vera"}, {"@", ""}, {"\t@a@b\n", "a@b"}, {" \u00a0@anna\u2003", "anna"},
  };
  for (const auto& c : cases) EXPECT_EQ(friend_login(c.typed), c.sent) << c.typed;
}

// The user is 1, and the friend may be either the sender or the target. Contact 4 is not accepted
// yet. Contact 5 is left out because "accepted" must be the number 1, and a JSON true does not
// count.
TEST(GroupForm, FriendsAreTheOtherSideOfAcceptedContactsMinusMembers) {
  const Json contacts = {{{"sender", 1}, {"target", 2}, {"accepted", 1}},
                         {{"sender", 3}, {"target", 1}, {"accepted", 1}},
                         {{"sender", 1}, {"target", 4}, {"accepted", 0}},
                         {{"sender", 5}, {"target", 1}, {"accepted", true}},
                         {{"sender", 1}, {"target", 6}, {"accepted", 1}}};
  EXPECT_EQ(group_friend_ids(contacts, 1, {}), (std::vector<std::int64_t>{2, 3, 6}));
  // The last argument lists who is already in the group, so 6 drops out.
  EXPECT_EQ(group_friend_ids(contacts, 1, {1, 6}), (std::vector<std::int64_t>{2, 3}));
  // Contacts that are not an array give an empty list instead of an error.
  EXPECT_TRUE(group_friend_ids(Json::object(), 1, {}).empty());
}

TEST(GroupForm, SelectionAndTheCreateRule) {
  std::vector<std::int64_t> selection{4, 2, 4};
  // Unticking removes both copies of 4; ticking adds the id at the end.
  set_group_selection(selection, 4, false);
  EXPECT_EQ(selection, (std::vector<std::int64_t>{2}));
  set_group_selection(selection, 7, true);
  EXPECT_EQ(selection, (std::vector<std::int64_t>{2, 7}));
  // A group needs two to nine chosen friends and a name that is not blank after trimming.
  struct Case {
    std::vector<std::int64_t> selection;
    const char* name;
    bool ready;
  } cases[] = {{{2, 7}, "Кооп", true},
               {{2, 7}, "   ", false},
               {{2}, "Кооп", false},
               {{1, 2, 3, 4, 5, 6, 7, 8, 9}, " a ", true},
               {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "a", false}};
  for (const auto& c : cases) EXPECT_EQ(can_create_group(c.selection, c.name), c.ready) << c.name;
}

TEST(ProfileEditor, SaveRequestCarriesTheWholeRecordWithTheEditedTexts) {
  const Json record = {{"id", 5}, {"login", "vera"}, {"avatar", ""}, {"decor", 2}, {"extra", {1, 2}}};
  // The request starts as a copy of the record, so fields the editor does not know, such as
  // "extra", go back unchanged. The kind, the space and the two edited texts are then put on top.
  const Json request = profile_save_request(record, false, 0, "Вера", "Люблю шахматы");
  EXPECT_EQ(request, Json({{"id", 5},
                           {"login", "vera"},
                           {"avatar", ""},
                           {"decor", 2},
                           {"extra", {1, 2}},
                           {"t", "profile"},
                           {"space", 0},
                           {"name", "Вера"},
                           {"bio", "Люблю шахматы"}}));
  // The flag switches the request to the profile of one space, and a null record is accepted.
  EXPECT_EQ(profile_save_request(Json(), true, 9, "", "")["t"], "guild_profile");
  // Colour 9 resolves to entry 1 of the palette. A colour held as text is not read as a number:
  // "3" gives entry 0.
  EXPECT_EQ(profile_disc_color(Json{{"color", 9}}), MEMBER_COLORS[1]);
  EXPECT_EQ(profile_disc_color(Json{{"color", "3"}}), MEMBER_COLORS[0]);
}

class PeopleDialogs : public AppFixture {
 protected:
  void draw() {
    ui.frame([&] { host_dialog(*app); });
  }
  // Two frames, so that sizes measured while drawing the first are in place for the second.
  void show() {
    draw();
    draw();
  }
  void click(ImVec2 at) {
    ui.click_at(at, [&] { host_dialog(*app); });
  }
  // The middle of the lowest button filled with `fill` (the colour may also
  // paint a swatch or an avatar higher up).
  ImVec2 button(ImU32 fill) {
    show();
    // The box encloses whatever was painted in this colour, so its lower edge belongs to the
    // lowest shape. Going up 19 from there lands inside the button: a lower edge at 300 gives y
    // 281.
    const ImRect area = ui.bounds_of(fill);
    // A narrow box means that just a swatch or an avatar was found, not a button.
    EXPECT_GT(area.GetWidth(), 100.0f);
    return ImVec2(area.GetCenter().x, area.Max.y - 19);
  }
  // Friends get the ids 10, 11 and so on, each with an accepted contact sent by user 1; a count of
  // 3 gives 10, 11 and 12.
  void state_with_friends(int count) {
    Json people = Json::array({{{"id", 1}, {"name", "Алиса"}, {"login", "alice"}}});
    Json contacts = Json::array();
    for (int i = 0; i < count; ++i) {
      people.push_back({{"id", 10 + i}, {"name", "Друг " + std::to_string(i)}, {"login", "f" + std::to_string(i)}});
      contacts.push_back({{"sender", 1}, {"target", 10 + i}, {"accepted", 1}});
    }
    app->own_uid = 1;
    app->server_state = Json{{"people", people},
                             {"contacts", contacts},
                             {"spaces", Json::array()},
                             {"members", Json::array()},
                             {"rooms", Json::array()}};
    app->model.rebuild(app->server_state);
  }
  HeadlessFrame ui;
};

TEST_F(PeopleDialogs, NewSpaceFormKeepsTheCodeOfAJoinLinkAndSendsIt) {
  open_dialog(*app, "new", Json{{"topic", "GameNight202"}});
  // The join button has the surface colour and the create button the strong accent, which is how
  // the two halves of this form are told apart.
  click(button(theme_surface_color()));
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"t", "join"}, {"code", "GameNight202"}}}));
  EXPECT_TRUE(app->dialog_kind.empty());

  open_dialog(*app, "new", Json::object());
  app->dialog_texts[0] = " Орбита ";
  click(button(theme_accent_strong_color()));
  // The name goes out with its spaces, unlike the friend's login.
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"t", "create"}, {"name", " Орбита "}}}));
}

TEST_F(PeopleDialogs, FriendFormSendsTheCleanLoginAndShowsTheRequestsTab) {
  open_dialog(*app, "friend", Json::object());
  app->dialog_texts[0] = " @@boris ";
  click(button(theme_accent_strong_color()));
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"t", "friend"}, {"login", "boris"}}}));
  EXPECT_EQ(app->friends_tab, 2);
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(PeopleDialogs, PollFormSendsTheCleanOptionsAndTheThreadRoot) {
  struct Case {
    std::int64_t thread;
    const char* question;
    const char* options;
    std::vector<std::string> sent;
  } cases[] = {
      {0, "Когда?", "Сегодня\r\n\n   Завтра  ", {"Сегодня", "Завтра"}},
      {77, "", "Один", {"Один"}},
  };
  // Each line is one option: the carriage return and outer spaces are trimmed and blank lines
  // dropped, so four lines give two options. An empty question with a single option is still sent,
  // and "reply" is 0 outside a thread.
  for (const auto& c : cases) {
    app->current_room = 10;
    app->thread_root = c.thread;
    open_dialog(*app, "poll", Json::object());
    app->dialog_texts[0] = c.question;
    app->dialog_texts[1] = c.options;
    click(button(theme_accent_strong_color()));
    EXPECT_EQ(sent(),
              (std::vector<Json>{
                  Json{{"t", "send"}, {"room", 10}, {"body", c.question}, {"choices", c.sent}, {"reply", c.thread}}}));
  }
}

TEST_F(PeopleDialogs, GroupFormCreatesWithTheTickedFriendsAndTheNameAsTyped) {
  state_with_friends(3);
  open_dialog(*app, "group", Json{{"users", Json::array()}});
  app->dialog_texts[0] = " Вечерний кооп ";
  app->dialog_data["users"] = {12};
  show();
  EXPECT_FALSE(ui.has_color_in(theme_accent_strong_color())) << "one friend is not a group";
  app->dialog_data["users"] = {12, 10};
  // The place is taken while the button is live. With one friend fewer, a click on the same spot
  // must send nothing.
  const ImVec2 create = button(theme_accent_strong_color());
  app->dialog_data["users"] = {12};
  click(create);
  EXPECT_TRUE(sent().empty());
  app->dialog_data["users"] = {12, 10};
  click(create);
  // The ids keep the order in which they were ticked.
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"t", "group"}, {"users", {12, 10}}, {"name", " Вечерний кооп "}}}));
  EXPECT_TRUE(app->dialog_kind.empty());
}

TEST_F(PeopleDialogs, GroupFormWithoutTwoFriendsOffersToAddOne) {
  state_with_friends(1);
  open_dialog(*app, "group", Json{{"users", Json::array()}});
  show();
  EXPECT_FALSE(ui.has_color_in(theme_accent_strong_color()));
  // With a single friend no group is possible, so the form offers the friend dialog instead.
  click(button(theme_surface_color()));
  EXPECT_EQ(app->dialog_kind, "friend");
}

TEST_F(PeopleDialogs, GuildProfileResetSendsTheRemovalForTheCurrentSpace) {
  state_with_friends(0);
  app->server_state["spaces"] = {{{"id", 4}, {"name", "Клуб"}}};
  app->model.rebuild(app->server_state);
  app->current_space = 4;
  open_dialog(*app, "guild_profile", Json{{"id", 1}, {"name", "Алиса"}, {"bio", "о себе"}});
  EXPECT_EQ(app->dialog_texts[1], "о себе");
  show();
  const ImRect save = ui.bounds_of(theme_accent_strong_color());
  // The reset button lies right under the save button: one item spacing below its edge, then 19 to
  // reach the middle.
  click(ImVec2(save.GetCenter().x, save.Max.y + ImGui::GetStyle().ItemSpacing.y + 19));
  // The removal carries no profile fields, just the space and the flag.
  EXPECT_EQ(sent(), (std::vector<Json>{Json{{"t", "guild_profile"}, {"space", 4}, {"remove", true}}}));
  EXPECT_TRUE(app->dialog_kind.empty());

  open_dialog(*app, "profile", Json{{"id", 1}, {"name", "Алиса"}, {"status", "дома"}, {"color", 3}});
  app->dialog_texts[0] = "Аля";
  click(button(theme_accent_strong_color()));
  // Kept in a variable because a second call to sent() would no longer return this request.
  const auto requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["t"], "profile");
  EXPECT_EQ(requests[0]["space"], 4);
  EXPECT_EQ(requests[0]["name"], "Аля");
  // Status and colour were not edited and go back from the record the dialog opened with.
  EXPECT_EQ(requests[0]["status"], "дома");
  EXPECT_EQ(requests[0]["color"], 3);
}
