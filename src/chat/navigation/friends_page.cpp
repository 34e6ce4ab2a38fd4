/*
 * Draws the friends block of the home page in immediate mode, so tabs, list and buttons are
 * rebuilt from the app state on every call. The chosen tab lives in `app.friends_tab`: the tab bar
 * writes it, and the collection, the rows and the empty state read it afterwards, which fixes the
 * order of the calls. Contacts and blocked ids are first reduced to plain entries, then drawn as
 * rows. Clicks do not touch the model here; they send a request or open a dialog, and the list
 * changes once the model does.
 */
#include "chat/navigation/friends_page.h"

#include <algorithm>
#include <string>

#include "state/actions.h"
#include "state/app_state.h"
#include "chat/navigation/avatar.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "ui/layout_widgets.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "net/protocol.h"


namespace {
constexpr float ROW_WIDTH_INSET = 9;
constexpr float ROW_ROUNDING = 10;
constexpr float TEXT_X = 63;
constexpr float ACTION_SIZE = 36;
constexpr float ACTION_TOP = 13;
constexpr float EMPTY_STATE_SPACE = 38;
constexpr float TABS_SPACE_AFTER = 10;

// `cy` is the vertical middle of the line, while drawing starts at the top edge, so half of the
// measured height is taken off.
void paint_left_text(ImDrawList* draw, float x, float cy, std::string_view text, float size, ImU32 color, bool bold) {
  const FontFamily family = bold ? FontFamily::bold : FontFamily::regular;
  const ImVec2 extent = measure_text(family, size, text);
  draw_text(draw, family, size, ImVec2(x, cy - extent.y / 2), color, text);
}

// The own id opens the profile with space 0 instead of the current space; anyone else gets the
// user card with their look in the current space.
void open_person_card(AppState& app, std::int64_t id) {
  if (id == app.own_uid) open_dialog(app, "profile", space_profile(app, app.own_uid, 0));
  else open_dialog(app, "user", space_profile(app, id, app.current_space));
}

void draw_row(AppState& app, const FriendEntry& entry, int tab, float width, bool online) {
  // ImGui takes an int here, so the upper half of the id is folded into the lower one instead of
  // being cut off: 5 stays 5, while 4294967301 (2^32 + 5) becomes 4.
  ImGui::PushID(static_cast<int>(entry.id ^ (entry.id >> 32)));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The lower bound of 1 matters in a very narrow window: InvisibleButton does not accept a zero
  // size and reads a negative one as an alignment to the right edge.
  const ImVec2 size(std::max(1.0f, width - ROW_WIDTH_INSET), FRIEND_ROW_HEIGHT);
  // The action buttons are submitted later and lie inside the row's area. Without this the row
  // button would keep the hover and they could not be clicked.
  ImGui::SetNextItemAllowOverlap();
  const bool pressed =
      ImGui::InvisibleButton("row", size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  // The button reports a release of either mouse button, so the right one has to be asked for
  // separately; whatever is left counts as a primary click.
  const bool secondary = pressed && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  const bool primary = pressed && !secondary;
  const bool hovered = ImGui::IsItemHovered();
  // Tested after the button was submitted, so a row scrolled out of view still takes its height
  // and the scroll range stays right. This early way out needs its own PopID.
  if (!ImGui::IsItemVisible()) {
    ImGui::PopID();
    return;
  }
  const ImRect row(min, ImVec2(min.x + size.x, min.y + size.y));
  const float cy = row.GetCenter().y;
  ImDrawList* draw = ImGui::GetWindowDrawList();

  // Painted just below the row's bottom edge and starting at the text, so the hover fill drawn
  // next does not cover it.
  draw->AddRectFilled(ImVec2(row.Min.x + TEXT_X, row.Max.y), ImVec2(row.Max.x - 14, row.Max.y + 1),
                      theme_color(ThemeRole::separator));
  if (hovered) draw->AddRectFilled(row.Min, row.Max, theme_color(ThemeRole::hover), ROW_ROUNDING);
  draw_avatar(app, draw, ImVec2(row.Min.x + 30, cy), entry.id, 40, true);

  const ModelLook* look = app.model.look(entry.id, app.current_space);
  // A person without a look still gets a row, with an empty name above the login.
  paint_left_text(draw, row.Min.x + TEXT_X, cy - 10,
                  ellipsize(look ? std::string_view(look->name) : std::string_view(), FRIEND_NAME_CHARS), 15,
                  TEXT_BRIGHT, true);
  std::string login = "@" + app.model.login(entry.id) + "  ";
  if (tab == FRIENDS_TAB_REQUESTS) login += entry.incoming ? "· Входящая" : "· Отправлена";
  paint_left_text(draw, row.Min.x + TEXT_X, cy + 11, login, 13, TEXT_MUTED, false);

  bool acted = false;
  if (tab == FRIENDS_TAB_BLOCKED) {
    draw_friend_action(row, app, entry.id, "lock-open", "Разблокировать", 45, "unblock");
  } else if (tab == FRIENDS_TAB_REQUESTS) {
    if (entry.incoming) draw_friend_action(row, app, entry.id, "check", "Принять", 90, "accept");
    // Removes a contact that is not accepted yet, so the same request declines a received one and
    // withdraws a sent one.
    draw_friend_action(row, app, entry.id, "x", "Отклонить", 45, "remove");
  } else {
    draw_friend_action(row, app, entry.id, "message-circle", "Написать", 47, "dm");
    // With 36 px buttons, the call button spans 89 to 53 px from the right edge and the message
    // button 47 to 11, which leaves a gap of 6. A new distance must keep such spans apart.
    const ImRect call(ImVec2(row.Max.x - 89, cy - ACTION_SIZE / 2),
                      ImVec2(row.Max.x - 89 + ACTION_SIZE, cy + ACTION_SIZE / 2));
    if (icon_button(call, "phone", "Позвонить", online ? COLOR_GREEN : TEXT_MUTED)) {
      // Notes whom to call and when this was asked before the conversation is requested; the
      // request itself says nothing about a call.
      app.pending_dm_call = PendingDmCall{entry.id, app.now()};
      send_request(app, dm_request(entry.id));
      // The conversation has just been requested; without the flag a primary click on the row
      // could request it a second time.
      acted = true;
    }
  }
  // A click on a button above the row belongs to the button alone.
  if (!acted && tab != FRIENDS_TAB_BLOCKED) {
    if (secondary) {
      open_person_card(app, entry.id);
    } else if (primary) {
      // A request is not a friendship yet, so the row shows the person's card there, while in the
      // friend tabs it goes straight to the conversation.
      if (tab == FRIENDS_TAB_REQUESTS) open_person_card(app, entry.id);
      else send_request(app, dm_request(entry.id));
    }
  }
  ImGui::PopID();
}
}  // namespace

std::vector<FriendEntry> collect_friend_entries(const StateModel& model, std::int64_t own_uid, int tab) {
  std::vector<FriendEntry> out;
  // Blocked people come from a list of their own, so this tab returns before the contacts are
  // looked at. `incoming` has no meaning for them and stays false.
  if (tab == FRIENDS_TAB_BLOCKED) {
    for (ModelId id : model.blocked()) out.push_back({id, false});
    return out;
  }
  for (const ModelContact& contact : model.contacts()) {
    // A contact names both sides, and the other person is whichever side is not the own user. With
    // own id 7, an open contact 3 -> 7 becomes {3, true} in the requests tab, and an accepted 7 ->
    // 9 becomes {9, false} among the friends.
    const bool incoming = contact.target == own_uid;
    const std::int64_t other = incoming ? contact.sender : contact.target;
    const bool keep = (tab == FRIENDS_TAB_ALL && contact.accepted) ||
                      (tab == FRIENDS_TAB_ONLINE && contact.accepted && model.is_online(other)) ||
                      (tab == FRIENDS_TAB_REQUESTS && !contact.accepted);
    if (keep) out.push_back({other, incoming});
  }
  return out;
}

// The number can be smaller than the rows in the requests tab, which lists sent requests too: one
// received and two sent give a count of 1 over three rows.
std::int64_t count_incoming_requests(const StateModel& model, std::int64_t own_uid) {
  std::int64_t count = 0;
  for (const ModelContact& contact : model.contacts())
    if (contact.target == own_uid && !contact.accepted) ++count;
  return count;
}

void draw_friends_tabs(std::int64_t request_count, int& tab) {
  // Has to outlive the loop, because `labels` only keeps a pointer into this string.
  const std::string requests = "Заявки  " + std::to_string(request_count);
  const char* labels[] = {"Все друзья", "В сети", requests.c_str(), "Блокировки"};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) ImGui::SameLine();
    ImGui::PushID(i);
    // The fill is picked before the click is read, so a newly clicked tab is painted as selected
    // from the next frame on.
    const ImU32 fill = theme_color(i == tab ? ThemeRole::selected : ThemeRole::hover);
    if (themed_button(labels[i], fill, FRIENDS_TAB_WIDTH)) tab = i;
    ImGui::PopID();
  }
}

void draw_friend_action(const ImRect& row, AppState& app, std::int64_t id, const char* icon, const char* tooltip,
                        float distance, const char* request_type) {
  // `distance` reaches from the row's right edge to the button's left edge, so it includes the
  // button's width: 47 leaves 11 px free on the right.
  const ImVec2 min(row.Max.x - distance, row.Min.y + ACTION_TOP);
  if (icon_button(ImRect(min, ImVec2(min.x + ACTION_SIZE, min.y + ACTION_SIZE)), icon, tooltip, TEXT_NORMAL))
    send_request(app, person_request(request_type, id));
}

void draw_friends_page(const std::vector<FriendEntry>& entries, AppState& app, float width) {
  for (const FriendEntry& entry : entries)
    draw_row(app, entry, app.friends_tab, width, app.model.is_online(entry.id));
}

void draw_friends_section(AppState& app, float width) {
  draw_friends_tabs(count_incoming_requests(app.model, app.own_uid), app.friends_tab);
  add_space(TABS_SPACE_AFTER);
  // After the tabs: a click on one shows its list in the same frame.
  const std::vector<FriendEntry> entries = collect_friend_entries(app.model, app.own_uid, app.friends_tab);
  if (entries.empty()) {
    add_space(EMPTY_STATE_SPACE);
    draw_friends_empty_state(app.friends_tab);
    return;
  }
  // A zero size takes all the space that is left and gives the list its own scrolling, so the tabs
  // stay in place. EndChild is due whatever BeginChild returns.
  ImGui::BeginChild("friends-list", ImVec2(0, 0), false);
  draw_friends_page(entries, app, width);
  ImGui::EndChild();
}

void draw_friends_empty_state(int tab) {
  static constexpr const char* TITLES[4] = {"Пока нет друзей", "Сейчас никого нет в сети", "Нет заявок",
                                            "Нет заблокированных"};
  // The clamp keeps the index inside the four titles: a tab of 7 would show the last one. For such
  // a tab the collection above finds no entries, so this code is reached.
  centered_label(FontFamily::bold, 20.0f, TEXT_BRIGHT, TITLES[std::clamp(tab, 0, 3)]);
  if (tab == 0) {
    centered_label(FontFamily::regular, 14.0f, TEXT_MUTED,
                   "Добавьте друга по логину или пригласите знакомых на сервер.");
  }
}
