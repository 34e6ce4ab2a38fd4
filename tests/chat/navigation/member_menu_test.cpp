/*
 * Checks which moderation buttons a member's card offers and which request each one carries. The
 * rule tests fill a MemberMenuInput by hand and inspect the plan that plan_member_menu returns,
 * without drawing. The screen tests set the rights in the shared state, rebuild the model and draw
 * the menu, then look for a button or click it.
 */
#include "chat/navigation/member_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/scoped_time_zone.h"
#include "navigation_test_state.h"

using nlohmann::json;

namespace {
// Keeps the buttons' order, so a comparison checks the sequence as well as the set.
std::vector<std::string> labels(const MemberMenuPlan& plan) {
  std::vector<std::string> out;
  for (const auto& b : plan.buttons) out.push_back(b.label);
  return out;
}
// Sets neither deafness nor any other flag, so a test can vary mute and time-out alone. A time-out
// of 0 means none.
ModelMember membership(bool server_mute, std::int64_t timeout = 0) {
  ModelMember member;
  member.space = 5;
  member.user = 9;
  member.server_mute = server_mute;
  member.timeout = timeout;
  return member;
}

// The clock is an input too, which keeps the time-out results independent of the day the test
// runs.
MemberMenuInput input(Permissions rights, ModelMember member = {}) {
  MemberMenuInput in;
  in.space = 5;
  in.user = 9;
  in.rights = rights;
  in.member = std::move(member);
  in.now_unix = 1'741'176'000;  // 2025-03-05 12:00 UTC
  return in;
}
}  // namespace

TEST(MemberMenuRules, EachButtonNeedsItsRight) {
  EXPECT_TRUE(plan_member_menu(input(PERMS_DEFAULT)).buttons.empty());
  EXPECT_EQ(labels(plan_member_menu(input(PERM_MANAGE_ROLES))), (std::vector<std::string>{"Назначить роли"}));
  // The right alone is not enough for this button: the member must also have a profile in the
  // space.
  MemberMenuInput profile = input(PERM_MANAGE_SERVER);
  EXPECT_TRUE(plan_member_menu(profile).buttons.empty());  // no profile of their own here
  profile.has_space_profile = true;
  const auto plan = plan_member_menu(profile);
  ASSERT_EQ(plan.buttons.size(), 1u);
  EXPECT_EQ(plan.buttons[0].action, MemberAction::confirm);
  EXPECT_EQ(plan.buttons[0].payload, (json{{"t", "guild_profile"}, {"space", 5}, {"user", 9}, {"remove", true}}));
}

// A voice_limit request states both flags, so each button has to repeat the one it does not
// change. With mute on and deaf off, the microphone button sends false/false and the sound button
// sends true/true.
TEST(MemberMenuRules, VoiceModerationFlipsOneFlagAndKeepsTheOther) {
  auto plan = plan_member_menu(input(PERM_MODERATE_VOICE, membership(true)));
  EXPECT_EQ(labels(plan), (std::vector<std::string>{"Установить тайм-аут", "Разрешить микрофон на сервере",
                                                    "Отключить звук на сервере"}));
  EXPECT_EQ(plan.buttons[1].payload,
            (json{{"t", "voice_limit"}, {"space", 5}, {"user", 9}, {"mute", false}, {"deaf", false}}));
  EXPECT_EQ(plan.buttons[2].payload,
            (json{{"t", "voice_limit"}, {"space", 5}, {"user", 9}, {"mute", true}, {"deaf", true}}));
  // The disconnect button depends on the member being in a voice room of the space and comes last
  // in the plan.
  MemberMenuInput in_voice = input(PERM_MODERATE_VOICE);
  in_voice.in_space_voice = true;
  plan = plan_member_menu(in_voice);
  EXPECT_EQ(plan.buttons.back().label, "Отключить от голоса");
  EXPECT_EQ(plan.buttons.back().payload, (json{{"t", "disconnect"}, {"space", 5}, {"user", 9}}));
}

TEST(MemberMenuRules, ATimeOutAheadShowsItsEndAndTheLiftButton) {
  const char* const before = std::getenv("TZ");
  // Copies the value, because the pointer from getenv may stop being valid once the environment
  // changes.
  const std::optional<std::string> zone_before = before ? std::optional<std::string>(before) : std::nullopt;
  {
    // The inner block ends this object's life before TZ is read again below.
    ScopedTimeZone berlin("Europe/Berlin");
    const std::int64_t now = 1'741'176'000;
    auto plan = plan_member_menu(input(PERM_MODERATE_VOICE, membership(false, now + 600)));
    // 12:00 UTC is 13:00 in Berlin on that winter date, and 600 seconds more give 13:10.
    EXPECT_EQ(plan.timeout_label, "Тайм-аут до 05.03 13:10");
    EXPECT_EQ(plan.buttons[0].label, "Снять тайм-аут");
    EXPECT_EQ(plan.buttons[0].payload, (json{{"t", "timeout"}, {"space", 5}, {"user", 9}, {"seconds", 0}}));
    // A time-out that ends exactly now counts as over, so the label is gone and the button offers
    // a new one.
    plan = plan_member_menu(input(PERM_MODERATE_VOICE, membership(false, now)));
    EXPECT_TRUE(plan.timeout_label.empty());
    EXPECT_EQ(plan.buttons[0].label, "Установить тайм-аут");
  }
  const char* const after = std::getenv("TZ");
  EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, zone_before) << "TZ is left as it was";
}

TEST(MemberMenuScreen, ADirectActionSendsItsRequestAndClosesTheCard) {
  ScreenTestApp t;
  load_navigation_state(*t.app);
  t.app->current_space = 5;
  // Index 0 is space 5. The menu takes its rights from the model, so the edit to the JSON shows
  // after a rebuild.
  t.app->server_state["spaces"][0]["perms"] = static_cast<std::int64_t>(PERM_MODERATE_VOICE);
  t.app->model.rebuild(t.app->server_state);
  t.app->server_state["members"][2]["server_deaf"] = 1;  // user 3
  t.app->dialog_kind = "user";
  t.app->model.rebuild(t.app->server_state);
  HeadlessFrame ui;
  // This frame must come before the click, since point_on_text reads the position of text already
  // drawn.
  ui.frame([&] { draw_member_menu(*t.app, 300, 3); });
  ASSERT_TRUE(ui.drew_text("Разрешить звук на сервере"));
  ui.click_at(point_on_text(ui, "Разрешить звук на сервере"), [&] { draw_member_menu(*t.app, 300, 3); });
  // Only deafness was set, so lifting it sends false for both flags.
  EXPECT_EQ(t.sent(),
            (std::vector<json>{{{"t", "voice_limit"}, {"space", 5}, {"user", 3}, {"mute", false}, {"deaf", false}}}));
  EXPECT_TRUE(t.app->dialog_kind.empty());
}

TEST(MemberMenuScreen, AMemberInThisSpacesVoiceRoomCanBeDisconnected) {
  ScreenTestApp t;
  load_navigation_state(*t.app);
  t.app->current_space = 5;
  t.app->server_state["spaces"][0]["perms"] = static_cast<std::int64_t>(PERM_MODERATE_VOICE);
  // The presence applied by load_navigation_state survives this rebuild: user 2 still counts as
  // being in voice room 12 below.
  t.app->model.rebuild(t.app->server_state);
  HeadlessFrame ui;
  ui.frame([&] { draw_member_menu(*t.app, 300, 2); });  // in voice room 12 of space 5
  EXPECT_TRUE(ui.drew_text("Отключить от голоса"));
  // The person stays in the same room, but the button goes away because the room's space no longer
  // matches the current one.
  t.app->server_state["rooms"][0]["gid"] = 7;  // now a room of another space
  t.app->model.rebuild(t.app->server_state);
  ui.frame([&] { draw_member_menu(*t.app, 300, 2); });
  EXPECT_FALSE(ui.drew_text("Отключить от голоса"));
}
