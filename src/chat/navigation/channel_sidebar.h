// The channel side bar, between the space rail and the room view. Home mode
// (the friends home or a conversation): friends, saved messages, a new group
// conversation and the list of conversations. Space mode: events, invites and
// the rooms in two collapsible sections grouped by category, with the people
// in each voice room underneath.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <string_view>

#include "state/model/model.h"

struct AppState;

inline constexpr float SIDE_BAR_CONTENT_WIDTH = 230;
inline constexpr std::size_t CONVERSATION_NAME_CHARS = 17;
inline constexpr std::size_t PARTICIPANT_NAME_CHARS = 11;
inline constexpr const char* TEXT_SECTION_TITLE = "ТЕКСТОВЫЕ КАНАЛЫ";
inline constexpr const char* VOICE_SECTION_TITLE = "ГОЛОСОВЫЕ КАНАЛЫ";

// `space` is the current space's record (null on the friends home).
void draw_side_bar(AppState& app, bool direct_conversation, const ModelSpace* space);

// [pure pieces]
// The category a room is grouped under in its section (0 text, 1 voice): its
// category, or "" when it has none or it is the section's own title in
// other letter case ("Текстовые каналы" over text rooms).
std::string_view room_category(const ModelRoom& room, std::int64_t section);
// The rooms of `space` in one section, stably sorted by room_category in byte
// order, so that rooms without a category come first.
using RoomRefs = std::vector<const ModelRoom*>;
RoomRefs section_rooms(const StateModel& model, std::int64_t space, std::int64_t section);

struct SectionRoomsInput {
  const RoomRefs* rooms = nullptr;  // from section_rooms
  bool expanded = true;
  std::int64_t selected_room = 0;  // the call's room while the call view is open, else the current room
  std::int64_t call_room = 0;
  std::int64_t section = 0;  // 0 text, 1 voice
};
struct SectionRow {
  bool heading = false;
  std::string category;  // heading rows: upper-cased
  const ModelRoom* room = nullptr;
  bool emphasized = false;  // selected or unread
  bool selected = false;
  bool unread = false;
};
// What a section shows, in order: category headings (only while expanded)
// and rooms. A collapsed section keeps the selected, unread and call rooms.
std::vector<SectionRow> plan_section_rows(const SectionRoomsInput& input);

// The icon of a room row by the first rule that matches.
const char* room_icon(const ModelRoom& room, bool voice_section);

// Events of `space` that have not ended.
std::size_t coming_event_count(const StateModel& model, std::int64_t space, std::int64_t now_unix);

// The section's collapse flag, kept in the toolkit's memory per space.
bool section_collapsed(std::int64_t space, int section);
void set_section_collapsed(std::int64_t space, int section, bool collapsed);

// What a click on a voice participant does to the watched streams: `user`
// becomes the watched stream, swapping places with the previous one when it
// was among the further watched streams. Returns whether anything changed.
bool take_watched_stream(std::int64_t user, std::int64_t own_uid, std::int64_t& watched_user,
                         std::vector<std::int64_t>& watched_extras);
