// The events of the current space: the calendar that lists the coming and
// running ones, with attendance and a jump to their room ("calendar"), and
// the editor that creates, changes or cancels one ("event_edit").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "state/model/model.h"

struct AppState;
struct DialogFrame;

inline constexpr const char* EVENT_DATE_NOTICE = "Дата в формате ДД.ММ.ГГГГ ЧЧ:ММ";
inline constexpr const char* EVENT_DROP_QUESTION = "Отменить встречу для всех?";
inline constexpr const char* ROOM_UNAVAILABLE_NOTICE = "Канал недоступен";
inline constexpr const char* NO_EVENTS_TEXT = "Пока нет запланированных встреч.";
inline constexpr const char* EVENTS_FOOTNOTE =
    "Время местное. Участники с отметкой «Я пойду» получат напоминание за 5 минут при открытом клиенте.";
// The editor's duration, in minutes.
inline constexpr std::int64_t EVENT_MINUTES_MIN = 5, EVENT_MINUTES_MAX = 1440, EVENT_MINUTES_STEP = 5;

// The first line of a card: start, duration and whether it runs at `now`.
std::string event_card_headline(const ModelEvent& event, std::int64_t now);
// The editor's data for a new event: the open room, an hour from `now`, 60 minutes.
nlohmann::json new_event_draft(std::int64_t room, std::int64_t now);
// The "event_save" of the editor's data and texts; none when the typed date
// does not name a local time.
std::optional<nlohmann::json> event_save_request(std::int64_t space, const nlohmann::json& data,
                                                 const std::string& name, const std::string& topic);

// "Перейти в канал": closes the dialog and joins the event's voice room or
// opens its text room; a room the state does not hold gives a notice.
void go_to_event_room(AppState& app, std::int64_t rid);

void draw_calendar_dialog(AppState& app, const DialogFrame& frame);
void draw_event_editor(AppState& app, const DialogFrame& frame);
