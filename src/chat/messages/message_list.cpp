// The message list: the plan of separators and groups, then the drawing of
// the visible rows with the conversation start or the load-older link on top.
#include "chat/messages/message_list.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <ctime>
#include <optional>
#include <unordered_map>

#include "state/actions.h"
#include "state/app_state.h"
#include "ui/context_state.h"
#include "ui/layout_widgets.h"
#include "ui/repaint.h"
#include "chat/navigation/avatar.h"
#include "chat/messages/message_actions.h"
#include "imgui_internal.h"
#include "ui/fonts.h"
#include "base/civil_time.h"
#include "base/json_access.h"
#include "base/saturating.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "net/protocol.h"

// [SECTION] plan

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;

// Local dates of consecutive messages mostly repeat: remember the stretch of
// the last day that lies safely inside it (two hours from either midnight,
// more than any zone shifts its clock) and ask the zone rules only outside it.
struct DayCache {
  std::int64_t safe_from = 1, safe_to = 0;
  std::int64_t day = 0;
  LocalDateTime date;

  const LocalDateTime& at(std::int64_t t) {
    if (t < safe_from || t > safe_to) {
      date = local_date_time(t);
      day = days_from_civil(date.year, date.month, date.day);
      const std::int64_t into_day = date.hour * 3600 + date.minute * 60 + date.second;
      safe_from = 1;
      safe_to = 0;
      // Moments outside the represented years read as "now": those are never cached.
      if (t > INT64_MIN / 2 && t < INT64_MAX / 2) {
        safe_from = t - into_day + 7200;
        safe_to = t - into_day + SECONDS_PER_DAY - 7200;
      }
      if (t < safe_from || t > safe_to) {
        safe_from = 1;
        safe_to = 0;
      }
    }
    return date;
  }
};

bool is_blocked(const nlohmann::json* blocked, std::int64_t uid) {
  if (!blocked || !blocked->is_array()) return false;
  for (const nlohmann::json& id : *blocked) {
    if (json_as_i64(id) == uid) return true;
  }
  return false;
}

}  // namespace

MessageFacts message_facts(const nlohmann::json& message) {
  // One walk over the record's keys (kept in sorted order) instead of four
  // lookups: the plan of a long list reads every message.
  MessageFacts facts;
  if (!message.is_object()) return facts;
  for (auto it = message.begin(); it != message.end(); ++it) {
    const std::string& key = it.key();
    if (key == "at") {
      facts.at = json_as_i64(*it).value_or(0);
    } else if (key == "id") {
      facts.id = json_as_i64(*it).value_or(0);
    } else if (key == "reply") {
      facts.reply = json_as_i64(*it).value_or(0);
    } else if (key == "uid") {
      facts.uid = json_as_i64(*it).value_or(0);
      break;  // nothing the plan reads sorts after "uid"
    }
  }
  return facts;
}

std::int64_t local_day_number(std::int64_t unix_seconds) {
  const LocalDateTime date = local_date_time(unix_seconds);
  return days_from_civil(date.year, date.month, date.day);
}

void extend_message_plan(const ListPlanInputs& in, ListPlanState& state, std::vector<ListRow>& rows) {
  if (!in.messages) return;
  const std::vector<nlohmann::json>& messages = *in.messages;
  // The found marker belongs to the list's last message only.
  if (!rows.empty()) rows.back().found_marker = false;
  rows.reserve(messages.size());
  const std::int64_t today = local_day_number(in.now_unix);
  DayCache days;
  for (std::size_t i = rows.size(); i < messages.size(); ++i) {
    const MessageFacts facts = in.facts ? (*in.facts)[i] : message_facts(messages[i]);
    ListRow row;
    row.index = i;
    const std::int64_t at = facts.at;
    const LocalDateTime& date = days.at(at);
    const std::int64_t day = days.day;
    if (i == 0 || day != state.previous_day) {
      row.day_separator = true;
      row.day_label = day == today ? "Сегодня" : format_local_time(date, "%d.%m.%Y");
      state.previous_author = 0;
    }
    row.found_marker = i + 1 == messages.size() && in.list_kind == "locate";
    const std::int64_t uid = facts.uid;
    if (is_blocked(in.blocked, uid)) {
      row.hidden = true;
    } else {
      // The window is measured against the list's previous message, drawn or not.
      const std::int64_t gap = saturating_sub(at, state.previous_at);
      row.grouped =
          !in.forum && i > 0 && uid == state.previous_author && gap <= GROUP_WINDOW_SECONDS && facts.reply == 0;
      state.previous_author = uid;
    }
    state.previous_day = day;
    state.previous_at = at;
    rows.push_back(std::move(row));
  }
}

std::vector<ListRow> plan_message_list(const ListPlanInputs& in) {
  std::vector<ListRow> rows;
  ListPlanState state;
  extend_message_plan(in, state, rows);
  return rows;
}

// [SECTION] drawing

namespace {

constexpr float SEPARATOR_HEIGHT = 27.0f;
constexpr ImVec2 SEPARATOR_LABEL_BOX{115.0f, 24.0f};
constexpr float MARKER_HEIGHT = 26.0f;
constexpr float START_HEADER_HEIGHT = 72.0f;
// Height assumed for a row never drawn yet; corrected once it is seen.
constexpr float UNSEEN_ROW_HEIGHT = 64.0f;
constexpr float UNSEEN_GROUPED_ROW_HEIGHT = 26.0f;
constexpr int END_SCROLL_FRAMES = 3;

void centered_text(ImDrawList* draw, FontFamily family, float size, ImVec2 centre, ImU32 color, std::string_view text) {
  const ImVec2 extent = measure_text(family, size, text);
  draw_text(draw, family, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), color, text);
}

void draw_day_separator(const std::string& label) {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(width, SEPARATOR_HEIGHT));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float cy = a.y + SEPARATOR_HEIGHT * 0.5f;
  draw->AddRectFilled(ImVec2(a.x + 15.0f, cy), ImVec2(a.x + width - 15.0f, cy + 1.0f),
                      theme_color(ThemeRole::separator));
  const ImVec2 c(a.x + width * 0.5f, cy);
  draw->AddRectFilled(ImVec2(c.x - SEPARATOR_LABEL_BOX.x * 0.5f, c.y - SEPARATOR_LABEL_BOX.y * 0.5f),
                      ImVec2(c.x + SEPARATOR_LABEL_BOX.x * 0.5f, c.y + SEPARATOR_LABEL_BOX.y * 0.5f),
                      theme_color(ThemeRole::canvas));
  centered_text(draw, FontFamily::bold, 12.0f, c, TEXT_FAINT, label);
}

void draw_found_marker() {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(width, MARKER_HEIGHT));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(a, ImVec2(a.x + width, a.y + MARKER_HEIGHT), theme_color(ThemeRole::selected), 6.0f);
  centered_text(draw, FontFamily::bold, 12.0f, ImVec2(a.x + width * 0.5f, a.y + MARKER_HEIGHT * 0.5f),
                theme_accent_color(), "Найденное сообщение");
}

void draw_start_header(AppState& app, const MessageListView& view) {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(std::max(view.width - 28.0f, 1.0f), START_HEADER_HEIGHT));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float g = a.x, cy = a.y + START_HEADER_HEIGHT * 0.5f;
  if (view.other < 0) {
    paint_icon(draw, g + 47.0f, cy, "users", 40.0f, theme_accent_color());
  } else if (view.direct) {
    draw_avatar(app, draw, ImVec2(g + 47.0f, cy), view.other, 60.0f, true);
  } else {
    draw->AddCircleFilled(ImVec2(g + 46.0f, cy), 30.0f, theme_color(ThemeRole::selected));
    paint_icon(draw, g + 46.0f, cy, "hash", 34.0f, theme_accent_color());
  }
  const std::string title = view.direct ? ellipsize(view.title, 24) : "# " + ellipsize(view.title, 24);
  const ImVec2 title_size = measure_text(FontFamily::bold, 21.0f, title);
  draw_text(draw, FontFamily::bold, 21.0f, ImVec2(g + 90.0f, cy - 13.0f - title_size.y * 0.5f), TEXT_BRIGHT, title);
  const char* subtitle = view.direct ? "Начало вашей переписки" : "Здесь начинается история канала";
  const ImVec2 sub_size = measure_text(FontFamily::regular, 14.0f, subtitle);
  draw_text(draw, FontFamily::regular, 14.0f, ImVec2(g + 90.0f, cy + 14.0f - sub_size.y * 0.5f), TEXT_MUTED, subtitle);
}

// The plan of a long list costs a pass over every message; it is kept per
// scroll area and made again only when the list or its inputs change: its
// length or its ends, the blocked people, the room's forum flag, the list
// kind, the current day, or a message in view that changed author, time or
// answer. Row heights live beside it, measured whenever a row is drawn.
using RowFacts = MessageFacts;
RowFacts row_facts(const nlohmann::json& message) { return message_facts(message); }

// The blocked ids as is_blocked reads them, compared every frame without
// building anything from the state.
bool same_blocked(const std::vector<std::optional<std::int64_t>>& kept, const nlohmann::json& blocked) {
  if (!blocked.is_array()) return kept.empty();
  if (blocked.size() != kept.size()) return false;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (json_as_i64(blocked[i]) != kept[i]) return false;
  return true;
}

std::vector<std::optional<std::int64_t>> blocked_ids(const nlohmann::json& blocked) {
  std::vector<std::optional<std::int64_t>> ids;
  if (blocked.is_array())
    for (const nlohmann::json& id : blocked) ids.push_back(json_as_i64(id));
  return ids;
}

struct ListCache {
  ImGuiID window = 0;
  int last_used = -1;
  bool stale = true;
  std::size_t size = 0;
  RowFacts first, last;
  std::vector<std::optional<std::int64_t>> blocked;  // as the plan reads the ids
  bool forum = false;
  std::string kind;
  std::int64_t today = 0;
  std::vector<ListRow> rows;
  ListPlanState tail;
  std::vector<RowFacts> facts;
  std::vector<float> heights;
  std::size_t audit_next = 0;  // where the next frame's check of unseen rows starts
};

// Rows out of view are checked against the plan a stretch per frame, so a
// change there is noticed within a few dozen frames even in a long list.
constexpr std::size_t AUDITED_ROWS_PER_FRAME = 256;

// Few scroll areas show a list at a time; the least recently drawn goes.
constexpr std::size_t MAX_LIST_CACHES = 4;

// Per toolkit context: each OS window keeps the plans of its own lists.
struct ListCaches {
  std::vector<ListCache> caches;
};

ListCache& list_cache(ImGuiID window) {
  std::vector<ListCache>& caches = context_state<ListCaches>("message_list.caches").caches;
  const int frame = ImGui::GetFrameCount();
  for (ListCache& cache : caches) {
    if (cache.window == window) {
      cache.last_used = frame;
      return cache;
    }
  }
  if (caches.size() >= MAX_LIST_CACHES) {
    auto oldest = std::min_element(caches.begin(), caches.end(),
                                   [](const ListCache& a, const ListCache& b) { return a.last_used < b.last_used; });
    *oldest = ListCache{};
    oldest->window = window;
    oldest->last_used = frame;
    return *oldest;
  }
  caches.push_back(ListCache{});
  caches.back().window = window;
  caches.back().last_used = frame;
  return caches.back();
}

float estimated_height(const ListRow& row, float spacing) {
  return (row.hidden    ? 0.0f
          : row.grouped ? UNSEEN_GROUPED_ROW_HEIGHT
                        : UNSEEN_ROW_HEIGHT) +
         (row.day_separator ? SEPARATOR_HEIGHT + spacing : 0.0f) + (row.found_marker ? MARKER_HEIGHT + spacing : 0.0f);
}

void refresh_list_cache(ListCache& cache, const AppState& app, const MessageListView& view, float spacing) {
  const std::vector<nlohmann::json>& messages = app.room_messages;
  const nlohmann::json& blocked = json_at(app.server_state, "blocked");
  const std::int64_t now = unix_now_seconds();
  const std::int64_t today = local_day_number(now);
  const RowFacts first = messages.empty() ? RowFacts{} : row_facts(messages.front());
  const RowFacts last = messages.empty() ? RowFacts{} : row_facts(messages.back());
  const bool forum = json_i64(view.room, "forum") != 0;
  const bool same_inputs = !cache.stale && same_blocked(cache.blocked, blocked) && cache.forum == forum &&
                           cache.kind == app.list_kind && cache.today == today;
  if (same_inputs && cache.size == messages.size() && cache.first == first && cache.last == last) {
    for (std::size_t k = 0; k < std::min(AUDITED_ROWS_PER_FRAME, messages.size()); ++k) {
      if (cache.audit_next >= messages.size()) cache.audit_next = 0;
      const std::size_t r = cache.audit_next++;
      if (row_facts(messages[r]) != cache.facts[r]) {
        cache.stale = true;
        break;
      }
    }
    if (!cache.stale) return;
  }

  ListPlanInputs in;
  in.messages = &messages;
  in.blocked = &blocked;
  in.forum = forum;
  in.list_kind = app.list_kind;
  in.now_unix = now;
  // New messages at the end (the usual case) only plan the new rows.
  if (same_inputs && cache.size > 0 && messages.size() > cache.size && cache.first == first &&
      row_facts(messages[cache.size - 1]) == cache.last) {
    for (std::size_t r = cache.size; r < messages.size(); ++r) cache.facts.push_back(row_facts(messages[r]));
    in.facts = &cache.facts;
    extend_message_plan(in, cache.tail, cache.rows);
    for (std::size_t r = cache.size; r < messages.size(); ++r) {
      cache.heights.push_back(estimated_height(cache.rows[r], spacing));
    }
    cache.size = messages.size();
    cache.last = last;
    return;
  }
  // Heights measured before are kept for the messages still in the list.
  std::unordered_map<std::int64_t, float> known;
  known.reserve(cache.facts.size());
  for (std::size_t r = 0; r < cache.facts.size(); ++r) known.emplace(cache.facts[r].id, cache.heights[r]);

  cache.facts.resize(messages.size());
  for (std::size_t r = 0; r < messages.size(); ++r) cache.facts[r] = row_facts(messages[r]);
  in.facts = &cache.facts;
  cache.rows.clear();
  cache.tail = ListPlanState{};
  extend_message_plan(in, cache.tail, cache.rows);
  cache.heights.resize(messages.size());
  for (std::size_t r = 0; r < messages.size(); ++r) {
    const auto it = known.find(cache.facts[r].id);
    cache.heights[r] = it != known.end() ? it->second : estimated_height(cache.rows[r], spacing);
  }
  cache.stale = false;
  cache.size = messages.size();
  cache.first = first;
  cache.last = last;
  cache.blocked = blocked_ids(blocked);
  cache.forum = forum;
  cache.kind = app.list_kind;
  cache.today = today;
}

}  // namespace

nlohmann::json load_older_request(const AppState& app) {
  const std::int64_t before = app.room_messages.empty() ? 0 : json_i64(app.room_messages.front(), "id");
  if (app.thread_root != 0) return thread_before_request(app.current_room, app.thread_root, before);
  return history_before_request(app.current_room, 0, before);
}

void draw_load_older_button(AppState& app) {
  if (centered_text_link("Загрузить предыдущие") && !app.room_messages.empty()) {
    send_request(app, load_older_request(app));
  }
}

void draw_call_chat_note(const std::string& room_name) {
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, 42.0f));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 c(a.x + width * 0.5f, a.y + 21.0f);
  draw->AddCircleFilled(c, 20.0f, theme_surface_color());
  paint_icon(draw, c.x, c.y, "message-square", 21.0f, TEXT_NORMAL);
  centered_label(FontFamily::bold, 16.0f, TEXT_BRIGHT, ellipsize(room_name, 25));
  centered_label(FontFamily::regular, 12.0f, TEXT_MUTED, "Сообщения останутся после звонка");
}

void draw_message_in_scope(AppState& app, const nlohmann::json& message, bool grouped) {
  // The scope is salted with all 64 bits of the id.
  const std::int64_t id = json_i64(message, "id");
  ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::intptr_t>(id)));
  draw_message_actions(app, message, grouped);
  ImGui::PopID();
}

void draw_message_list(AppState& app, const MessageListView& view) {
  const float content_width = view.width - 22.0f;
  ImGui::PushID("message-list");
  ImGui::BeginGroup();

  if (app.more_history && !app.room_messages.empty()) {
    draw_load_older_button(app);
  } else if (app.list_kind.empty()) {
    add_space(20.0f);
    if (view.call_chat) {
      draw_call_chat_note(view.title);
    } else {
      draw_start_header(app, view);
    }
    add_space(8.0f);
  } else if (app.room_messages.empty()) {
    FontScope font(FontFamily::regular, 15.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, TEXT_MUTED);
    ImGui::TextUnformatted("Сообщений нет");
    ImGui::PopStyleColor();
  }

  // A reader at the end of the list stays there while messages arrive and the
  // window changes size; one who scrolled up is left where they are. Whether
  // the reader is at the end is decided only when the scroll position moved
  // by their hand (wheel, bar, keys): growth and resizes alone keep the state.
  ImGuiWindow* list_window = ImGui::GetCurrentWindow();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID pinned_key = ImGui::GetID("pinned-to-end");
  const ImGuiID scroll_key = ImGui::GetID("scroll-seen");
  bool pinned = storage->GetBool(pinned_key, false);
  if (list_window->Scroll.y != storage->GetFloat(scroll_key, list_window->Scroll.y)) {
    pinned = list_window->Scroll.y >= list_window->ScrollMax.y - 1.0f;
  }

  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  ListCache& cache = list_cache(ImGui::GetCurrentWindow()->ID);
  refresh_list_cache(cache, app, view, spacing);

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Rows take their width from the available width: narrow it to the list's.
  const float saved_right = window->ContentRegionRect.Max.x;
  window->ContentRegionRect.Max.x = std::min(saved_right, window->DC.CursorPos.x + std::max(content_width, 1.0f));
  const float clip_top = window->ClipRect.Min.y;
  const float clip_bottom = window->ClipRect.Max.y;
  float skipped = 0.0f;  // height of the rows passed over since the last drawn one
  float shift_above = 0.0f;
  // Only rows that reach into the view are laid out; the others take the
  // height they had when last drawn, so the scroll bar stays true.
  for (std::size_t r = 0; r < cache.rows.size(); ++r) {
    const ListRow& row = cache.rows[r];
    const float top = window->DC.CursorPos.y + skipped;
    if (top > clip_bottom || top + cache.heights[r] < clip_top) {
      skipped += cache.heights[r];
      continue;
    }
    if (skipped > 0.0f) {
      add_space(skipped);
      skipped = 0.0f;
    }
    const nlohmann::json& message = app.room_messages[row.index];
    // A message in view that changed its author, time or answer since the
    // plan was made invalidates the plan for the next frame.
    if (row_facts(message) != cache.facts[r]) cache.stale = true;
    const float start = window->DC.CursorPos.y;
    const int first_vertex = window->DrawList->VtxBuffer.Size;
    if (row.day_separator) draw_day_separator(row.day_label);
    if (row.found_marker) draw_found_marker();
    if (!row.hidden) draw_message_in_scope(app, message, row.grouped);
    const float height = window->DC.CursorPos.y - start;
    // A row that starts above the view and turns out taller or shorter than
    // it was assumed to be would push what the user sees below it. Instead it
    // grows upwards: what it drew moves up by the difference, the rows after
    // it stay where they were, and the scroll position takes the difference.
    if (start < clip_top && height != cache.heights[r]) {
      const float delta = height - cache.heights[r];
      ImDrawList* draw = window->DrawList;
      for (int v = first_vertex; v < draw->VtxBuffer.Size; ++v) draw->VtxBuffer[v].pos.y -= delta;
      window->DC.CursorPos.y -= delta;
      shift_above += delta;
    }
    cache.heights[r] = height;
  }
  if (skipped > 0.0f) add_space(skipped);
  window->ContentRegionRect.Max.x = saved_right;
  // An item, not bare space: scrolling to the end measures from the last item,
  // and the rows before it may have been passed over without one.
  ImGui::Dummy(ImVec2(0.0f, 8.0f));

  // Rows near the end may not have been measured yet when the jump is asked
  // for: keep aiming at the end for a few frames while they settle.
  const ImGuiID end_key = ImGui::GetID("scroll-to-end");
  if (app.scroll_to_end) {
    storage->SetInt(end_key, END_SCROLL_FRAMES);
    app.scroll_to_end = false;
    pinned = true;
  }
  // A scroll takes effect in the next frame: when the content or the view
  // changed height in this one, that frame is asked for at once.
  const float content_height = window->DC.CursorPos.y - window->Pos.y + window->Scroll.y;
  const float view_height = window->InnerRect.GetHeight();
  const ImGuiID content_key = ImGui::GetID("content-height"), view_key = ImGui::GetID("view-height");
  const bool resized =
      storage->GetFloat(content_key, -1.0f) != content_height || storage->GetFloat(view_key, -1.0f) != view_height;
  storage->SetFloat(content_key, content_height);
  storage->SetFloat(view_key, view_height);
  if (const int frames = storage->GetInt(end_key, 0); frames > 0) {
    ImGui::SetScrollHereY(1.0f);
    storage->SetInt(end_key, frames - 1);
    request_repaint_after(0.0);
  } else if (pinned) {
    ImGui::SetScrollHereY(1.0f);
    if (resized) request_repaint_after(0.0);
  } else if (shift_above != 0.0f) {
    // Straight into the position, not as a target: a wheel turn in the next
    // frame then moves on from here instead of replacing it.
    window->Scroll.y += shift_above;
  }
  storage->SetBool(pinned_key, pinned);
  storage->SetFloat(scroll_key, window->Scroll.y);
  ImGui::EndGroup();
  ImGui::PopID();
}
