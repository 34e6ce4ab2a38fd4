/*
 * Draws the calendar dialog of a space and the editor for one of its events, and builds the
 * requests they send. The calendar lists coming events as cards; a card can toggle attendance,
 * lead to the event's room or open the editor. The editor keeps its draft in app.dialog_data and
 * app.dialog_texts between frames, with the start as local text under "date". That text becomes a
 * unix time again in event_save_request, when the user saves. The edit and create buttons are
 * drawn for those with PERM_EVENTS.
 */
#include "chat/navigation/community_events.h"

#include <algorithm>

#include "base/civil_time.h"
#include "base/json_access.h"
#include "base/local_date_parse.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "ui/setting_rows.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
constexpr float CARD_GAP = 8;
constexpr float CARD_MARGIN = 13;
constexpr float CARD_ROUNDING = 12;
constexpr float ICON_BUTTON = 29;
constexpr ImU32 CANCEL_EVENT_FILL = DANGER_BUTTON_FILL;

std::int64_t unix_now(const AppState& app) {
  return app.unix_clock();
}

std::string local_date_text(std::int64_t unix_seconds) {
  return format_local_time(local_date_time(unix_seconds), LOCAL_DATE_PATTERN);
}

// The buttons inside the card only record clicks in the three flags; the actions run after
// filled_card has returned, because they may close or replace the dialog being drawn.
void draw_event_card(const ModelEvent& event, AppState& app, std::int64_t now, float width) {
  const ModelRoom* room = app.model.room(event.room);
  // Looks at the start alone: an event at 1000 is running from now = 1000 on. Whether it has
  // already ended is left to the list the caller passes.
  const bool running = event.at <= now;
  const bool going = event.going;
  add_space(CARD_GAP);
  const float inner = width - 2 * CARD_MARGIN;
  bool attend = false, go = false, edit = false;
  filled_card(width, CARD_MARGIN, theme_color(ThemeRole::panel), CARD_ROUNDING, [&] {
    const float left = ImGui::GetCursorScreenPos().x;
    ImGui::PushTextWrapPos(left + inner);
    label(bold_text_owned(event_card_headline(event, now), 13, running ? COLOR_GREEN : theme_accent_color()));
    label(bold_text_owned(event.name, 19, TEXT_BRIGHT));
    label(sized_text(event.topic, 14, TEXT_NORMAL));
    label(sized_text((room ? room->name : std::string()) + "   ·   Идут " + std::to_string(event.total), 13,
                     TEXT_MUTED));
    ImGui::PopTextWrapPos();

    // The actions: attendance, the room, and the editor for those who may.
    attend = ImGui::Button(going ? "Не пойду" : "Я пойду");
    ImGui::SameLine();
    go = ImGui::Button("Перейти в канал");
    if (has_space_permission(app, PERM_EVENTS)) {
      // Reads the rectangle of the item drawn last, the room button, to put the icon on the same
      // row at the card's right edge. Another item in between would move the icon.
      const ImVec2 at = ImGui::GetItemRectMin();
      const ImRect rect(ImVec2(left + inner - ICON_BUTTON, at.y), ImVec2(left + inner, at.y + ICON_BUTTON));
      edit = icon_button(rect, "settings", "Изменить", TEXT_MUTED);
    }
  });

  // Sends the opposite of the current attendance, so one button serves for joining and for
  // leaving.
  if (attend) send_request(app, attend_request(app.current_space, event.id, !going));
  if (go) return go_to_event_room(app, event.room);
  if (edit) {
    Json data = event_document(event);
    // The editor works on text, so the start is added in the form that event_save_request parses
    // back.
    data["date"] = local_date_text(event.at);
    open_dialog(app, "event_edit", std::move(data));
  }
}

std::string room_choice_label(const ModelRoom& room) {
  return std::string(room.voice ? "Голос" : "Текст") + " · " + room.name;
}

// `rid` is both input and output: it marks the current choice and changes when another room is
// clicked. The id scope keeps rooms with the same label apart for ImGui.
void draw_event_room_choices(std::int64_t& rid, AppState& app) {
  for (std::size_t at : app.model.rooms_of(app.current_space)) {
    const ModelRoom& room = app.model.rooms()[at];
    const std::int64_t id = room.id;
    ImGui::PushID(static_cast<int>(id));
    if (ImGui::Selectable(room_choice_label(room).c_str(), id == rid)) rid = id;
    ImGui::PopID();
  }
}
}  // namespace

// For a 90-minute event ahead this reads like "05.03  18:30    ·    90 мин   ·   Запланировано";
// from the start on, the last part is "В эфире".
std::string event_card_headline(const ModelEvent& event, std::int64_t now) {
  const bool running = event.at <= now;
  return format_local_time(local_date_time(event.at), "%d.%m  %H:%M") + "    ·    " + std::to_string(event.minutes) +
         " мин   ·   " + (running ? "В эфире" : "Запланировано");
}

void go_to_event_room(AppState& app, std::int64_t rid) {
  // Comes before the room lookup, so the dialog closes even when the room is gone and the notice
  // is shown instead.
  close_dialog(app);
  const ModelRoom* room = app.model.room(rid);
  if (!room) return set_notice(app, ROOM_UNAVAILABLE_NOTICE);
  if (room->voice) join_voice_room(app, rid);
  else open_room(app, rid);
}

// Starts an hour after `now` and lasts 60 minutes. The draft has no "id", which is how the editor
// knows a new event and leaves out the cancel button.
Json new_event_draft(std::int64_t room, std::int64_t now) {
  return Json{{"rid", room}, {"date", local_date_text(now + 3600)}, {"minutes", 60}};
}

// Empty when the date text cannot be parsed; the other fields are not checked here. "id" is passed
// on as stored, since json_i64 would turn a missing one into 0.
std::optional<Json> event_save_request(std::int64_t space, const Json& data, const std::string& name,
                                       const std::string& topic) {
  const auto at = parse_local_date_time(json_str(data, "date"));
  if (!at) return std::nullopt;
  return make_request("event_save", Json{{"space", space},
                                         {"room", json_i64(data, "rid")},
                                         {"id", json_at(data, "id")},
                                         {"name", name},
                                         {"topic", topic},
                                         {"at", *at},
                                         {"minutes", json_i64(data, "minutes")}});
}

void draw_calendar_dialog(AppState& app, const DialogFrame& frame) {
  const std::int64_t now = unix_now(app);
  // The permission is tested first, so without it the button is not even drawn. A click replaces
  // the dialog, and the return skips the list for this frame.
  if (has_space_permission(app, PERM_EVENTS) &&
      themed_button("Запланировать событие", theme_accent_strong_color(), frame.width))
    return open_dialog(app, "event_edit", new_event_draft(app.current_room, now));
  // Copied: attending or leaving for a room may bring a new calendar this frame.
  std::vector<ModelEvent> events;
  for (const ModelEvent* event : app.model.coming_events(app.current_space, now)) events.push_back(*event);
  if (events.empty()) label(sized_text(NO_EVENTS_TEXT, 14, TEXT_MUTED));
  for (const ModelEvent& event : events) {
    ImGui::PushID(static_cast<int>(event.id));
    draw_event_card(event, app, now, frame.width);
    ImGui::PopID();
    // A card may have closed the dialog or opened the editor; the remaining cards and the footnote
    // then no longer belong on screen.
    if (app.dialog_kind != "calendar") return;
  }
  label(sized_text(EVENTS_FOOTNOTE, 12, TEXT_MUTED));
}

void draw_event_editor(AppState& app, const DialogFrame& frame) {
  Json& data = app.dialog_data;
  // The fields below write by key, which throws on a JSON array or string.
  if (!data.is_object()) data = Json::object();
  captioned_field("Название", app.dialog_texts[0], "Вечер настольных игр", false);
  captioned_field("Описание", app.dialog_texts[1], "Во что будем играть?", false);
  json_text_field(data, "date", "Начало по местному времени", "ДД.ММ.ГГГГ ЧЧ:ММ");

  std::int64_t rid = json_i64(data, "rid");
  const ModelRoom* chosen = app.model.room(rid);
  // An unknown or deleted room shows as an empty preview, while `rid` keeps its value until
  // another room is picked.
  const std::string preview = chosen ? chosen->name : std::string();
  ImGui::SetNextItemWidth(frame.width - 8);
  if (ImGui::BeginCombo("##meeting", preview.c_str())) {
    draw_event_room_choices(rid, app);
    ImGui::EndCombo();
  }
  // The stored value is snapped before the slider gets it, so a draft from an existing event also
  // starts on the slider's scale.
  std::int64_t minutes =
      snap_to_step(json_i64(data, "minutes"), EVENT_MINUTES_MIN, EVENT_MINUTES_MAX, EVENT_MINUTES_STEP);
  labelled_slider_row("Минут", minutes, EVENT_MINUTES_MIN, EVENT_MINUTES_MAX, EVENT_MINUTES_STEP, "");
  // Written back before the save button is handled, because event_save_request reads the room and
  // the minutes from `data`.
  data["rid"] = rid;
  data["minutes"] = minutes;

  if (themed_button("Сохранить событие", theme_accent_strong_color(), frame.width)) {
    auto request = event_save_request(app.current_space, data, app.dialog_texts[0], app.dialog_texts[1]);
    // Returns before the dialog is closed, so the typed values stay and the date can be corrected.
    if (!request) return set_notice(app, EVENT_DATE_NOTICE);
    return send_and_close_dialog(app, std::move(*request));
  }
  const std::int64_t id = json_i64(data, "id");
  // Shown for an event that already has an id. The request is handed to ask_confirm rather than
  // sent directly.
  if (id != 0 && themed_button("Отменить событие", CANCEL_EVENT_FILL, frame.width))
    ask_confirm(app, event_drop_request(id, app.current_space), EVENT_DROP_QUESTION);
}
