// The open message list: the room's history or a special list (thread, pins,
// search results, the history around a found message), with day separators,
// author groups, the conversation start and the link to older messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "imgui.h"

struct AppState;

// [SECTION] what the list shows, derived without drawing

// Messages of one author closer than this stay in one group.
inline constexpr std::int64_t GROUP_WINDOW_SECONDS = 179;

struct ListRow {
  std::size_t index = 0;       // into the loaded messages
  bool day_separator = false;  // a separator stands before this message
  std::string day_label;       // "Сегодня" or "dd.mm.yyyy"
  bool found_marker = false;   // "Найденное сообщение" stands before it
  bool hidden = false;         // the author is blocked: not drawn at all
  bool grouped = false;        // continues the previous author's group: no header
};

// What the plan reads of a message.
struct MessageFacts {
  std::int64_t id = 0, uid = 0, at = 0, reply = 0;
  bool operator==(const MessageFacts&) const = default;
};
MessageFacts message_facts(const nlohmann::json& message);

struct ListPlanInputs {
  const std::vector<nlohmann::json>* messages = nullptr;
  // The facts of `messages` when the caller has them already (same length).
  const std::vector<MessageFacts>* facts = nullptr;
  const nlohmann::json* blocked = nullptr;  // the server state's "blocked" (user ids)
  bool forum = false;                       // messages of a forum room are never grouped
  std::string list_kind;                    // "", "pins", "search", "thread", "locate"
  std::int64_t now_unix = 0;                // decides which day is "Сегодня"
};

std::vector<ListRow> plan_message_list(const ListPlanInputs& in);

// Where a plan stopped: enough to plan messages appended later.
struct ListPlanState {
  std::int64_t previous_author = 0;
  std::int64_t previous_day = 0;
  std::int64_t previous_at = 0;
};
// Plans the messages after the `rows` already planned, continuing from `state`.
void extend_message_plan(const ListPlanInputs& in, ListPlanState& state, std::vector<ListRow>& rows);

// Local calendar day of a Unix time, as days since 1970-01-01 of that date.
std::int64_t local_day_number(std::int64_t unix_seconds);

// [SECTION] drawing

struct MessageListView {
  float width = 0;         // the room view's width
  bool call_chat = false;  // drawn in the call window's chat
  std::string title;       // the room's or the other person's name
  std::int64_t other = 0;  // the space's "other": > 0 a person, < 0 a group conversation
  bool direct = false;     // a direct conversation
  nlohmann::json room;     // the room record
};

// Fills the current scroll area with the open list. Only rows that can be seen
// are laid out; the others take the height they had when last drawn.
void draw_message_list(AppState& app, const MessageListView& view);

// One message inside an id scope of its own.
void draw_message_in_scope(AppState& app, const nlohmann::json& message, bool grouped);

// The link that asks for the page before the oldest loaded message.
void draw_load_older_button(AppState& app);
// The request that link queues: "thread" with the open thread's root, else "history".
nlohmann::json load_older_request(const AppState& app);

// The note at the top of a call's chat.
void draw_call_chat_note(const std::string& room_name);
