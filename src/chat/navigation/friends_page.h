// The friends page of the friends home: the tab bar ("Все друзья", "В сети",
// "Заявки  {}", "Блокировки") and the list of people of the chosen tab with
// their actions (write, call, accept, decline, unblock).
#pragma once

#include <cstdint>
#include <vector>


#include "state/model/model.h"
#include "imgui.h"
#include "imgui_internal.h"

struct AppState;

inline constexpr float FRIENDS_TAB_WIDTH = 113;
inline constexpr float FRIEND_ROW_HEIGHT = 67;
inline constexpr std::size_t FRIEND_NAME_CHARS = 24;
inline constexpr int FRIENDS_TAB_ALL = 0, FRIENDS_TAB_ONLINE = 1, FRIENDS_TAB_REQUESTS = 2, FRIENDS_TAB_BLOCKED = 3;

struct FriendEntry {
  std::int64_t id = 0;
  bool incoming = false;  // a request the own user received
  bool operator==(const FriendEntry&) const = default;
};

// The people of a tab in the order of the server state: tab 3 from
// "blocked", the others from "contacts" (tab 1 only those in `online`).
std::vector<FriendEntry> collect_friend_entries(const StateModel& model,
                                                std::int64_t own_uid, int tab);
// Incoming requests only: sent ones are not counted.
std::int64_t count_incoming_requests(const StateModel& model, std::int64_t own_uid);

// Switches `tab` at once on a click, so the later buttons draw with the new tab.
void draw_friends_tabs(std::int64_t request_count, int& tab);
void draw_friends_page(const std::vector<FriendEntry>& entries, AppState& app, float width);
// The empty list of a friends tab (0 all, 1 online, 2 requests, 3 blocked).
void draw_friends_empty_state(int tab);
// One action button of a row: `distance` from the row's right edge, sends
// {"t": request_type, "user": id}.
void draw_friend_action(const ImRect& row, AppState& app, std::int64_t id, const char* icon, const char* tooltip,
                        float distance, const char* request_type);

// The whole friends block of the home below the welcome card: the tabs,
// 10 px, then the empty state or the list.
void draw_friends_section(AppState& app, float width);
