/*
 * Decides what may be done with a person and draws it. plan_user_card turns the records and rights
 * into flags without touching the screen, and draw_user_card and draw_member_part show the buttons
 * those flags allow. A press either queues a request and closes the card or opens another dialog,
 * and the drawing code returns at once, since the rest of the card belongs to a dialog that is no
 * longer current. The member list leads into the card through open_dialog.
 */
#include "dialogs/user_card.h"

#include <algorithm>
#include <string>

#include "admin/member_rights.h"
#include "base/json_access.h"
#include "dialogs/profile_editor.h"
#include "dialogs/server/member_roles.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_bodies.h"
#include "state/dialog_state.h"
#include "state/settings.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr ImU32 BAN_FILL = DANGER_BUTTON_FILL;
constexpr float STATUS_SIZE = 14;
constexpr float BIO_GAP = 6;
constexpr float ROW_HEIGHT = 46;
constexpr float ROW_ROUNDING = 8;
constexpr float AVATAR_SIZE = 35;
constexpr float AVATAR_CENTRE_X = 22;
constexpr float NAME_X = 56;
constexpr float NAME_SIZE = 15;
constexpr float SHARE_ICON_SIZE = 21;
constexpr float SHARE_ICON_FROM_RIGHT = 26;
// Kick, ban, manage roles, moderate voice: any of them opens the member's management.
constexpr Permissions MANAGE_MEMBER_RIGHTS = PERM_KICK | PERM_BAN | PERM_MANAGE_ROLES | PERM_MODERATE_VOICE;

// The result points into app.presence, so it must not be kept past a change of that state. It is
// null when the person has no entry there.
const nlohmann::json* presence_entry(const AppState& app, std::int64_t user) {
  const nlohmann::json& people = json_at(app.presence, "people");
  if (!people.is_array()) return nullptr;
  for (const nlohmann::json& person : people)
    if (json_i64(person, "id") == user) return &person;
  return nullptr;
}

// A call_room of 0 means no call. Without that test a person whose "voice" is 0 would count as
// sharing the user's call.
bool in_own_call(const AppState& app, const nlohmann::json* presence) {
  return presence && app.call_room != 0 && json_i64(*presence, "voice") == app.call_room;
}

// A contact names two people and the person may be on either side, depending on who asked. A
// request not yet accepted does not count, so the card still offers to add the friend.
bool is_friend(const nlohmann::json& contacts, std::int64_t user) {
  if (!contacts.is_array()) return false;
  for (const nlohmann::json& c : contacts)
    if (json_i64(c, "accepted") == 1 && (json_i64(c, "sender") == user || json_i64(c, "target") == user)) return true;
  return false;
}

bool is_blocked(const nlohmann::json& blocked, std::int64_t user) {
  if (!blocked.is_array()) return false;
  // The type is tested first because get throws on an entry such as a string.
  for (const nlohmann::json& id : blocked)
    if (id.is_number_integer() && id.get<std::int64_t>() == user) return true;
  return false;
}

// The request leaves through the queue; a full one shows the notice. The
// card closes either way.
void send_from_card(AppState& app, nlohmann::json request) { send_and_close_dialog(app, std::move(request)); }

// Volumes are percentages from 0 to 200, and a person without a stored value starts at 100. A
// change goes to three places: the map for the next drawing, the running voice engine if there is
// one, and the settings for later sessions.
void draw_person_volume(AppState& app, std::int64_t user) {
  auto found = app.person_volumes.find(user);
  const float current = found == app.person_volumes.end() ? 100.0f : found->second;
  if (found == app.person_volumes.end()) app.person_volumes[user] = current;
  // Adding a half before the cast rounds to the nearest whole percent: 99.6 becomes 100, not 99.
  std::int64_t value = static_cast<std::int64_t>(current + 0.5f);
  if (!labelled_slider_row("Громкость", value, 0, static_cast<std::int64_t>(PERSON_VOLUME_MAX), 1, "%")) return;
  app.person_volumes[user] = static_cast<float>(value);
  // The engine takes a factor, not a percentage: 150 is passed as 1.5.
  if (app.voice_engine) set_person_volume(*app.voice_engine, user, static_cast<float>(value) / 100.0f);
  nlohmann::json& volumes = app.settings["person_volume"];
  // The settings may hold no entry or one of another type, and indexing a number or a string by a
  // key would throw.
  if (!volumes.is_object()) volumes = nlohmann::json::object();
  volumes[std::to_string(user)] = static_cast<double>(value);
  save_settings(app);
}

void draw_member_part(AppState& app, const PeoplePainters& painters, const UserCardPlan& plan, std::int64_t user,
                      float width) {
  draw_role_chip_row(app, user);
  if (!plan.manage) return;
  section_caption("УПРАВЛЕНИЕ УЧАСТНИКОМ");
  if (plan.owner_tools) {
    const char* text = plan.role_sent == 0 ? "Снять роль модератора" : "Назначить модератором";
    if (themed_button(text, theme_surface_color(), width)) {
      send_and_close_dialog(app, moderator_role_request(app.current_space, user, plan.role_sent));
      return;
    }
  }
  if (painters.member_menu) painters.member_menu(app, width, user);
  // The menu may have closed the card or opened another dialog. The buttons below must then not be
  // drawn into it.
  if (app.dialog_kind != "user") return;
  if (plan.owner_tools && themed_button("Передать права владельца", theme_surface_color(), width)) {
    open_dialog(app, "transfer", nlohmann::json{{"id", user}});
    return;
  }
  if (plan.kick && themed_button("Исключить", theme_surface_color(), width)) {
    // The request is built now, with the current space and person, and handed to the question
    // instead of being queued here.
    ask_confirm(app, member_action_request("kick", app.current_space, user), KICK_QUESTION);
    return;
  }
  if (plan.ban && themed_button("Запретить вход", BAN_FILL, width))
    ask_confirm(app, member_action_request("ban", app.current_space, user), BAN_QUESTION);
}
}  // namespace

// The checks narrow step by step, and a failed one returns the flags set so far, the rest keeping
// their defaults. For an owner looking at a role 1 member whom they outrank, with only the kick
// right, the plan has manage, owner_tools and kick set, ban unset and role_sent 0.
UserCardPlan plan_user_card(std::int64_t person, const nlohmann::json& member, const nlohmann::json& own,
                            Permissions rights) {
  UserCardPlan plan;
  if (person <= 0) return plan;
  plan.actions = true;
  plan.member = member.is_object();
  // The member flag is already set here, so the caller still draws the role chips for such a
  // person.
  if (!plan.member || json_i64(member, "role") == MEMBER_ROLE_ROWS_ONLY) return plan;
  // Both conditions are needed: a higher standing without one of the rights opens nothing, and
  // neither does a right over someone not outranked.
  plan.manage =
      outranks(json_i64(own, "position"), json_i64(member, "position")) && (rights & MANAGE_MEMBER_RIGHTS) != 0;
  if (!plan.manage) return plan;
  plan.owner_tools = json_i64(own, "role") == 2;
  // The switch sends the opposite of the present state: 0 takes role 1 away, and 1 gives it to a
  // member with another role.
  plan.role_sent = json_i64(member, "role") == 1 ? 0 : 1;
  plan.kick = (rights & PERM_KICK) != 0;
  plan.ban = (rights & PERM_BAN) != 0;
  return plan;
}

std::vector<std::int64_t> space_member_people(const nlohmann::json& server_state, std::int64_t space) {
  std::vector<std::int64_t> out;
  const nlohmann::json& people = json_at(server_state, "people");
  const nlohmann::json& members = json_at(server_state, "members");
  if (!people.is_array() || !members.is_array()) return out;
  for (const nlohmann::json& person : people) {
    const std::int64_t id = json_i64(person, "id");
    for (const nlohmann::json& member : members)
      if (json_i64(member, "gid") == space && json_i64(member, "uid") == id) {
        // Leaving the inner loop at the first match lists a person once, even if the members hold
        // two records for them in this space.
        out.push_back(id);
        break;
      }
  }
  return out;
}

void draw_user_card(AppState& app, const PeoplePainters& painters, const DialogFrame& frame) {
  // A copy, so the record stays readable whatever the calls below do to the dialog's data.
  const nlohmann::json record = app.dialog_data;
  const std::int64_t user = frame.id;
  // A card taller than its area gets a scroll bar, which takes its width
  // from the content: the banner and the buttons stop left of it.
  const float width = std::min(frame.width, ImGui::GetContentRegionAvail().x);
  draw_profile_card_header(app, record, width);
  label(sized_text(json_text(record, "status"), STATUS_SIZE, theme_accent_color()));
  label(sized_text(json_text(record, "bio"), STATUS_SIZE, TEXT_NORMAL));
  add_space(BIO_GAP);
  const nlohmann::json member = find_member(app, user);
  const UserCardPlan plan = plan_user_card(user, member, frame.space, space_permissions(app));
  // For an id of 0 or less the card ends after the header, status and bio.
  if (!plan.actions) return;
  const nlohmann::json* presence = presence_entry(app, user);
  if (in_own_call(app, presence)) {
    draw_person_volume(app, user);
    // in_own_call is true only with a presence entry, so the pointer is not null here.
    if (json_bool_or(*presence, "share", false) &&
        themed_button("Смотреть трансляцию", theme_accent_strong_color(), width)) {
      app.watched_user = user;
      open_dialog(app, "watch", nlohmann::json::object());
      return;
    }
  }
  if (themed_button("Написать", theme_accent_strong_color(), width)) return send_from_card(app, dm_request(user));
  const std::string login = json_text(record, "login");
  if (is_friend(json_at(app.server_state, "contacts"), user)) {
    if (themed_button("Удалить из друзей", theme_surface_color(), width))
      return send_from_card(app, remove_friend_request(user, login));
  } else if (themed_button("Добавить в друзья", theme_surface_color(), width)) {
    return send_from_card(app, friend_request(user, login));
  }
  if (is_blocked(json_at(app.server_state, "blocked"), user)) {
    if (themed_button("Разблокировать", theme_surface_color(), width))
      return send_from_card(app, person_request("unblock", user));
  } else if (themed_button("Заблокировать", theme_surface_color(), width)) {
    return send_from_card(app, person_request("block", user));
  }
  if (plan.member) draw_member_part(app, painters, plan, user, width);
  else draw_role_chip_row(app, user);
}

void draw_members_dialog(AppState& app, const PeoplePainters& painters, const DialogFrame& frame) {
  const float width = frame.width;
  for (const std::int64_t id : space_member_people(app.server_state, app.current_space)) {
    // ImGui takes an int, so the upper half of the id is folded into the lower instead of being
    // cut off: 4294967301 (2^32 + 5) gives 5 ^ 1 = 4, while a small id such as 5 stays 5.
    ImGui::PushID(static_cast<int>(id ^ (id >> 32)));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The button reserves the row and takes the click; the visible parts are painted over it
    // through the draw list and do not move the layout. The minimum width is there because ImGui
    // asserts on a zero-sized invisible button.
    const bool clicked = ImGui::InvisibleButton("##member-row", ImVec2(std::max(width, 1.0f), ROW_HEIGHT));
    // This asks about the item submitted last, so it has to follow the button directly.
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + width, at.y + ROW_HEIGHT);
    if (hovered) draw->AddRectFilled(at, end, theme_surface_color(), ROW_ROUNDING);
    const float cy = at.y + ROW_HEIGHT / 2;
    if (painters.avatar) painters.avatar(app, draw, ImVec2(at.x + AVATAR_CENTRE_X, cy), id, AVATAR_SIZE);
    const nlohmann::json look = space_profile(app, id, app.current_space);
    // The name always leaves room for the sharing icon, shown or not: a row 400 wide gives it 400
    // - 56 - 52 = 292.
    paint_elided_text(draw, at.x + NAME_X, cy, json_text(look, "name"), width - NAME_X - SHARE_ICON_FROM_RIGHT * 2,
                      NAME_SIZE, TEXT_BRIGHT, true);
    const nlohmann::json* presence = presence_entry(app, id);
    if (presence && json_bool_or(*presence, "share", false))
      paint_icon(draw, end.x - SHARE_ICON_FROM_RIGHT, cy, "screen-share", SHARE_ICON_SIZE, COLOR_GREEN);
    if (!clicked) continue;
    // The user's own row opens their profile with the record from "people"; another person's card
    // gets the profile as it looks in this space.
    if (id == app.own_uid) open_dialog(app, "profile", find_by_id(app.server_state, "people", id));
    else open_dialog(app, "user", look);
    return;
  }
}
