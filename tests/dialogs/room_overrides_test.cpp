// A room's overrides: who may get one, how the list marks the configured
// ones, and what the editor's two buttons send.
#include "dialogs/server/room_overrides.h"

#include <gtest/gtest.h>

#include "app/main_layout_test_app.h"
#include "dialogs/dialog_layer.h"
#include "dialogs/dialog_screen_test.h"
#include "state/dialog_state.h"
#include "ui/headless_frame.h"

using nlohmann::json;

namespace {
const json ROLES = json::array(
    {{{"id", 4}, {"name", "Ветераны"}, {"priority", 20}}, {{"id", 6}, {"name", "Стражи"}, {"priority", 999}}});
// Besides member 7 there are the user (5), two ids that are not positive, and someone from space
// 2. None of these four may be offered.
const json MEMBERS = json::array({{{"gid", 1}, {"uid", 5}},
                                  {{"gid", 1}, {"uid", 7}},
                                  {{"gid", 1}, {"uid", 0}},
                                  {{"gid", 1}, {"uid", -2}},
                                  {{"gid", 2}, {"uid", 8}}});
// The login is built from the id, so a label shows which member was looked up.
json look(std::int64_t uid) { return {{"name", "Борис"}, {"login", "boris" + std::to_string(uid)}}; }
// One number names the subject: 0 is everybody, a positive number is a role and a negative one is
// a member, so member 7 becomes -7. The arguments 1 and 5 are the space and the user's own id.
std::vector<std::int64_t> subjects_for(std::int64_t position) {
  std::vector<std::int64_t> out;
  for (const auto& s : override_subjects(position, ROLES, MEMBERS, 1, 5, look)) out.push_back(s.subject);
  return out;
}
}  // namespace

TEST(OverrideSubjects, TheOwnerSeesEverybodyRolesAndMembersOthersOnlyTheRolesBelowThem) {
  EXPECT_EQ(subjects_for(2000), (std::vector<std::int64_t>{0, 4, 6, -7})) << "no self, no id of 0 or below";
  EXPECT_EQ(subjects_for(1000), (std::vector<std::int64_t>{4, 6}));
  // The comparison is strict: at position 20 the role with priority 20 is out of reach, and at 21
  // it appears.
  EXPECT_EQ(subjects_for(20), (std::vector<std::int64_t>{}));
  EXPECT_EQ(subjects_for(21), (std::vector<std::int64_t>{4}));
  EXPECT_TRUE(subjects_for(0).empty());
  EXPECT_EQ(override_subjects(2000, ROLES, MEMBERS, 1, 5, look).back().label, "Борис · @boris7");
}

namespace {
// The user owns space 1, and room 11 already has one override, for role 4. The list and the editor
// are both tested on that room.
class OverrideDialogs : public DialogScreenTest {
 protected:
  void SetUp() override {
    app().own_uid = 5;
    app().current_space = 1;
    app().server_state = json{
        {"spaces", json::array({{{"id", 1}, {"role", 2}, {"position", 2000}, {"perms", 0xFFFFFF}}})},
        {"rooms", json::array({{{"id", 11}, {"gid", 1}, {"name", "новости"}, {"perms", 0xFFFFFF}}})},
        {"roles", json::array({{{"id", 4}, {"gid", 1}, {"name", "Ветераны"}, {"priority", 20}}})},
        {"people", json::array({{{"id", 7}, {"name", "Борис Петрович Длинноименный"}, {"login", "boris_the_long"}}})},
        {"members", json::array({{{"gid", 1}, {"uid", 7}}})},
        {"rules", json::array({{{"rid", 11}, {"subject", 4}, {"grant_mask", 0}, {"deny_mask", 2}}})}};
    app().model.rebuild(app().server_state);
  }
};
}  // namespace

TEST_F(OverrideDialogs, TheListMarksTheConfiguredRoleAndCutsLongLabels) {
  open_dialog(app(), "rules", json{{"id", 11}});
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.drew_text("Все участники"));
  // The mark comes from the entry in "rules" that joins room 11 and role 4.
  EXPECT_TRUE(ui_.drew_text("Роль · Ветераны  ·  настроено"));
  const std::string full = "Борис Петрович Длинноименный · @boris_the_long";
  EXPECT_FALSE(ui_.drew_text(full));
  ASSERT_NE(ui_.find_text_containing("…"), nullptr);
  // The click draws a new frame, which frees the drawn texts: keep a copy.
  const std::string shortened = ui_.find_text_containing("…")->text;
  // The row is found by its shortened label, but the dialog it opens must receive the full name,
  // since the editor draws the name uncut.
  click(shortened.c_str());
  ASSERT_EQ(app().dialog_kind, "rule");
  EXPECT_EQ(app().dialog_data["name"], full);
  EXPECT_EQ(app().dialog_data["subject"], -7);
  ui_.frame([&] { draw(); });
  EXPECT_TRUE(ui_.drew_text(full));
  EXPECT_TRUE(ui_.drew_text("# новости"));
}

TEST_F(OverrideDialogs, AnUntouchedNewOverrideSavesZeroMasksAndTheResetLeavesThemOut) {
  // This record has no masks, so the editor starts from 0 and 0, and saving sends both.
  open_dialog(app(), "rule", json{{"rid", 11}, {"subject", 0}, {"name", "Все участники"}});
  click("Сохранить исключение");
  EXPECT_EQ(
      t_.sent(),
      (std::vector<json>{{{"t", "overwrite"}, {"space", 1}, {"room", 11}, {"subject", 0}, {"grant", 0}, {"deny", 0}}}));
  open_dialog(app(), "rule", json{{"rid", 11}, {"subject", 4}, {"grant_mask", 0}, {"deny_mask", 2}});
  click("Сбросить все права к исходным");
  // A reset sends neither "grant" nor "deny", not even as 0. That is what sets it apart from
  // saving an override with empty masks, as above.
  EXPECT_EQ(t_.sent(), (std::vector<json>{{{"t", "overwrite"}, {"space", 1}, {"room", 11}, {"subject", 4}}}));
  EXPECT_EQ(app().dialog_kind, "");
}
