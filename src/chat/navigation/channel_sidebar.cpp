/*
 * Draws the side bar anew each frame and acts on clicks in the same pass. draw_side_bar picks home
 * or space mode; both build their lists from sense_row, which reserves the space and reads the
 * pointer, and then paint over the returned rectangle. In space mode the model's rooms are split
 * by section_rooms, reduced to visible rows by plan_section_rows and drawn one by one, with voice
 * participants below their room. Between frames, the collapse flags live in ImGui's storage, while
 * selection, call and watched streams live in AppState.
 */
#include "chat/navigation/channel_sidebar.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_map>

#include "state/permissions.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/controls.h"
#include "state/settings.h"
#include "chat/navigation/avatar.h"
#include "base/text_case.h"
#include "state/dialog_state.h"
#include "ui/fonts.h"
#include "base/civil_time.h"
#include "base/json_access.h"
#include "base/presence_hand.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"
#include "net/protocol.h"

using nlohmann::json;

namespace {
constexpr float ITEM_SPACING = 3;
constexpr float FRIENDS_ROW_HEIGHT = 40;
constexpr float CONVERSATION_ROW_HEIGHT = 46;
constexpr float EVENTS_ROW_HEIGHT = 34;
constexpr float INVITE_ROW_HEIGHT = 39;
constexpr float SECTION_HEADER_HEIGHT = 26;
// Width kept free at the right of a section header for the plus button. That button starts 26 px
// from the right edge, so the two click areas stay 3 px apart.
constexpr float SECTION_HEADER_BUTTON_ROOM = 29;
constexpr float CATEGORY_ROW_HEIGHT = 25;
constexpr float ROOM_ROW_HEIGHT = 37;
constexpr float PARTICIPANT_ROW_HEIGHT = 30;
constexpr float UNREAD_DOT_RADIUS = 4;

constexpr ImU32 CALL_ROOM_ICON = COLOR_GREEN;
constexpr ImU32 ROOM_ICON = COLOR_INACTIVE;
constexpr ImU32 MUTED_MIC = COLOR_RED;

// What sense_row learned about one row in this frame. At most one of clicked (left button) and
// secondary (right button) is true, so callers can test them independently.
struct Row {
  ImRect rect;
  bool hovered = false;
  bool clicked = false;
  bool secondary = false;
  float cy() const { return (rect.Min.y + rect.Max.y) / 2; }
};

// A full-width row that senses clicks. `overlap` lets a button drawn over it
// take the pointer.
Row sense_row(const char* id_text, std::int64_t key, float height, bool overlap = false) {
  // The text separates kinds of rows that may share a number, such as a room and a participant
  // with equal ids.
  ImGui::PushID(id_text);
  // ImGui takes an int here, so the upper half of the key is folded into the lower one instead of
  // being cut off: 0x100000002 gives 2 ^ 1 = 3, while small ids stay as they are.
  ImGui::PushID(static_cast<int>(key ^ (key >> 32)));
  Row row;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  if (overlap) ImGui::SetNextItemAllowOverlap();
  // With both flags set the button reports true for either mouse button, so the lines below must
  // tell them apart by which one was released in this frame.
  row.clicked = ImGui::InvisibleButton("row", ImVec2(width, height),
                                       ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  row.secondary = row.clicked && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  if (row.secondary) row.clicked = false;
  // Like the IsItemVisible calls that follow sense_row in its callers, this asks about the last
  // submitted item, so no other item may come in between.
  row.hovered = ImGui::IsItemHovered();
  row.rect = ImRect(min, ImVec2(min.x + width, min.y + height));
  ImGui::PopID();
  ImGui::PopID();
  return row;
}

void tooltip(std::string_view text) {
  ImGui::BeginTooltip();
  // The end pointer is passed because a string_view need not be null-terminated. Being
  // unformatted, a percent sign in the text is shown as it is.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndTooltip();
}

void paint_left_text(ImDrawList* draw, float x, float cy, std::string_view text, float size, ImU32 color, bool bold) {
  const FontFamily family = bold ? FontFamily::bold : FontFamily::regular;
  // The measured height is needed to centre the text on cy, since draw_text is given the top left
  // corner.
  const ImVec2 extent = measure_text(family, size, text);
  draw_text(draw, family, size, ImVec2(x, cy - extent.y / 2), color, text);
}

void open_own_profile(AppState& app) { open_dialog(app, "profile", space_profile(app, app.own_uid, 0)); }

// [SECTION] home mode
void draw_home(AppState& app) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  {
    const Row row = sense_row("friends", 0, FRIENDS_ROW_HEIGHT);
    if (app.current_space == 0) draw->AddRectFilled(row.rect.Min, row.rect.Max, theme_color(ThemeRole::selected), 9);
    else if (row.hovered) draw->AddRectFilled(row.rect.Min, row.rect.Max, theme_color(ThemeRole::hover), 9);
    paint_icon(draw, row.rect.Min.x + 21, row.cy(), "users", 19, theme_accent_color());
    paint_left_text(draw, row.rect.Min.x + 44, row.cy(), "Друзья", 15, TEXT_BRIGHT, true);
    if (row.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (row.clicked) open_space(app, 0);
  }
  if (chevron_row("bookmark", "Сохранённые", TEXT_NORMAL)) send_request(app, saved_request());
  if (chevron_row("message-square-plus", "Новая беседа", TEXT_NORMAL))
    open_dialog(app, "group", json{{"users", json::array()}});
  section_caption("  ЛИЧНЫЕ СООБЩЕНИЯ");

  const StateModel& model = app.model;
  for (const ModelSpace& space : model.spaces()) {
    const std::int64_t other = space.other;
    // The sign of `other` selects the kind of entry: zero is not a conversation and is skipped, a
    // positive value is the other person's id, and a negative one gets the space's own name and a
    // group icon.
    if (other == 0) continue;
    const std::int64_t id = space.id;
    const Row row = sense_row("conversation", id, CONVERSATION_ROW_HEIGHT);
    // The row has already been submitted, so the list keeps its full height and scroll range; only
    // the lookups and painting are saved for rows outside the view.
    if (!ImGui::IsItemVisible()) continue;
    if (id == app.current_space) draw->AddRectFilled(row.rect.Min, row.rect.Max, theme_color(ThemeRole::selected), 9);
    else if (row.hovered) draw->AddRectFilled(row.rect.Min, row.rect.Max, theme_color(ThemeRole::hover), 9);
    const ImVec2 picture(row.rect.Min.x + 23, row.cy());
    std::string_view shown;
    if (other > 0) {
      const ModelLook* look = model.look(other, app.current_space);
      // Without a known look the name stays empty, while draw_avatar still paints its question
      // mark disc.
      if (look) shown = look->name;
      draw_avatar(app, draw, picture, other, 32, true);
    } else {
      shown = space.name;
      draw->AddCircleFilled(picture, 16, theme_accent_strong_color());
      paint_icon(draw, picture.x, picture.y, "users", 18, TEXT_BRIGHT);
    }
    paint_left_text(draw, row.rect.Min.x + 49, row.cy(), ellipsize(shown, CONVERSATION_NAME_CHARS), 15, TEXT_NORMAL,
                    true);
    if (model.space_unread(id))
      draw->AddCircleFilled(ImVec2(row.rect.Max.x - 12, row.cy()), UNREAD_DOT_RADIUS, theme_accent_color());
    if (row.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (row.clicked) open_space(app, id);
  }
}

// [SECTION] space mode
void draw_events_and_invite(AppState& app, const ModelSpace* space_record) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const std::size_t events = coming_event_count(app.model, app.current_space, unix_now_seconds());
  {
    const Row row = sense_row("events", 0, EVENTS_ROW_HEIGHT);
    if (row.hovered) draw->AddRectFilled(row.rect.Min, row.rect.Max, theme_color(ThemeRole::hover), 7);
    paint_icon(draw, row.rect.Min.x + 20, row.cy(), "calendar-days", 17, TEXT_MUTED);
    paint_left_text(draw, row.rect.Min.x + 43, row.cy(), "События", 14, TEXT_NORMAL, true);
    if (events > 0)
      paint_bold_text(draw, row.rect.Max.x - 18, row.cy(), std::to_string(events), 14, theme_accent_color());
    if (row.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (row.clicked) open_dialog(app, "calendar", json::object());
  }
  if (has_space_permission(app, PERM_INVITES)) {
    const Row row = sense_row("invite", 0, INVITE_ROW_HEIGHT);
    // Unlike the other rows this one is filled even at rest, so pointing at it moves one step up,
    // from the hover colour to the selected colour.
    draw->AddRectFilled(row.rect.Min, row.rect.Max, theme_color(row.hovered ? ThemeRole::selected : ThemeRole::hover),
                        9);
    paint_icon(draw, row.rect.Min.x + 22, row.cy(), "user-round-plus", 17, theme_accent_color());
    paint_left_text(draw, row.rect.Min.x + 43, row.cy(), "Пригласить друзей", 14, theme_accent_color(), true);
    if (row.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The record may be null, in which case id 0 is passed on.
    if (row.clicked) open_dialog(app, "invite", space_record_document(app, space_record ? space_record->id : 0));
    add_space(7);
  }
}

// Handles a click on a person in voice. Someone sharing in the call we are in gets their stream
// opened in the call view; for everyone else the click opens a profile, our own through
// open_own_profile.
void open_participant(AppState& app, const ModelPresence& entry, std::int64_t room) {
  const std::int64_t uid = entry.id;
  if (entry.share && room == app.call_room) {
    // Both room and call_room may be 0 and so compare equal above; this stops a stream from being
    // opened without a call.
    if (room == 0 || uid == 0) return;
    // Only a real change of stream triggers watch_stream. The lines after it run in either case,
    // so clicking the stream already being watched still brings the call view back and focuses its
    // screen tile.
    if (take_watched_stream(uid, app.own_uid, app.watched_user, app.watched_extras)) app.controls.call->watch_stream(app);
    app.popped_out = false;
    app.controls.call->open_call_view(app);
    app.call_focus = CallFocus{CALL_TILE_SCREEN, uid};
    app.strip_hidden = false;
    return;
  }
  if (uid != app.own_uid) open_dialog(app, "user", space_profile(app, uid, app.current_space));
  else open_own_profile(app);
}

void draw_participant(AppState& app, const ModelPresence& entry, std::int64_t room) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const std::int64_t uid = entry.id;
  const Row row = sense_row("participant", uid, PARTICIPANT_ROW_HEIGHT);
  // Leaving early is harmless for clicks too, since a clipped row cannot be under the pointer.
  if (!ImGui::IsItemVisible()) return;
  if (row.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  draw_avatar(app, draw, ImVec2(row.rect.Min.x + 43, row.cy()), uid, 23, false);
  const ModelLook* look = app.model.look(uid, app.current_space);
  paint_left_text(draw, row.rect.Min.x + 64, row.cy(),
                  ellipsize(look ? std::string_view(look->name) : std::string_view(), PARTICIPANT_NAME_CHARS), 13,
                  TEXT_NORMAL, false);
  const float right = row.rect.Max.x;
  // One mark fits at the right edge, so the order is a priority: a raised hand hides the LIVE
  // badge, and the badge hides the muted microphone. Someone sharing while muted therefore shows
  // LIVE.
  if (entry.hand) {
    paint_icon(draw, right - 16, row.cy(), "hand", 17, RAISED_HAND_COLOR);
  } else if (entry.share) {
    draw->AddRectFilled(ImVec2(right - 51, row.rect.Min.y + 5), ImVec2(right - 4, row.rect.Min.y + 25), LIVE_BADGE_FILL,
                        5);
    paint_bold_text(draw, right - 28, row.cy(), "LIVE", 10, TEXT_BRIGHT);
  } else if (entry.mute || entry.deaf) {
    paint_icon(draw, right - 16, row.cy(), "mic-off", 15, MUTED_MIC);
  }
  if (row.clicked) open_participant(app, entry, room);
}

// Opens a room's chat without leaving the call. If the call view is already showing this room, the
// chat is switched on inside that view and the choice is saved; otherwise the room is opened the
// usual way.
void open_room_chat(AppState& app, std::int64_t room) {
  if (!app.call_view_open || room != app.call_room) {
    open_room(app, room);
    return;
  }
  if (app.call_chat_shown) return;
  app.call_chat_shown = true;
  // Indexing a JSON value by a string key throws when it holds, say, an array or a number, so
  // anything that is not an object is replaced first.
  if (!app.settings.is_object()) app.settings = json::object();
  app.settings["call_chat"] = true;
  save_settings(app);
  // The messages have just come into view, so the chat starts at its newest end and the room
  // counts as read.
  app.scroll_to_end = true;
  mark_room_read(app);
}

void draw_room_row(AppState& app, const SectionRow& plan, int section, bool manage,
                   const std::vector<ModelPresence>& voice_people) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ModelRoom& room = *plan.room;
  const std::int64_t id = room.id;
  const bool voice = section == 1;
  // Only voice rows carry a chat button on top, so only they need to give up the pointer to it.
  const Row row = sense_row("room", id, ROOM_ROW_HEIGHT, voice);
  const bool visible = ImGui::IsItemVisible();
  if (visible) {
    // row.hovered turns false once the pointer is over the chat button, because the button takes
    // the hover. Testing the rectangle itself keeps the button from vanishing under the pointer,
    // and the window flag keeps it there while the mouse button is held down on it.
    const bool pointed = voice && ImGui::IsMouseHoveringRect(row.rect.Min, row.rect.Max) &&
                         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (plan.selected) draw->AddRectFilled(row.rect.Min, row.rect.Max, theme_color(ThemeRole::selected), 8);
    else if (row.hovered || pointed) draw->AddRectFilled(row.rect.Min, row.rect.Max, theme_color(ThemeRole::hover), 8);
    // The selected colour wins over the green of the call's room. The test against 0 matters
    // because call_room is 0 when there is no call.
    const ImU32 icon_color =
        plan.selected ? theme_accent_color() : (id == app.call_room && id != 0 ? CALL_ROOM_ICON : ROOM_ICON);
    paint_icon(draw, row.rect.Min.x + 21, row.cy(), room_icon(room, voice), 19, icon_color);
    const float width = row.rect.GetWidth();
    // The name starts at 42, so the reserve must cover that and whatever stands at the right. In a
    // row 230 wide a pointed name ends at 42 + 150 = 192, before the button at 196; otherwise it
    // ends at 208, before the unread dot, whose left edge is at 214.
    paint_elided_text(draw, row.rect.Min.x + 42, row.cy(), room.name, width - (pointed ? 80 : 64), 15,
                      plan.emphasized ? TEXT_BRIGHT : TEXT_MUTED, plan.emphasized);
    if (pointed) {
      // sense_row has already popped its ids, so the room id is pushed again to keep the chat
      // buttons of different rows apart.
      ImGui::PushID(static_cast<int>(id ^ (id >> 32)));
      const ImRect button(ImVec2(row.rect.Max.x - 34, row.rect.Min.y + 3),
                          ImVec2(row.rect.Max.x - 3, row.rect.Min.y + 34));
      if (icon_button(button, "message-square", "Открыть чат канала", TEXT_NORMAL)) open_room_chat(app, id);
      ImGui::PopID();
    } else if (plan.unread) {
      draw->AddCircleFilled(ImVec2(row.rect.Max.x - 12, row.cy()), UNREAD_DOT_RADIUS, theme_accent_color());
    }
    if (row.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  if (row.clicked) {
    if (voice) join_voice_room(app, id);
    else open_room(app, id);
  }
  if (row.secondary && manage) open_dialog(app, "rename", room_record_document(app, id));
  if (!voice) return;
  // This runs even when the room's own row is scrolled out of view, because the participants below
  // it may still be visible and their height must count either way.
  for (const ModelPresence& entry : voice_people)
    if (entry.voice == id) draw_participant(app, entry, id);
}

void draw_section(AppState& app, int section, const RoomRefs& rooms, bool manage,
                  const std::vector<ModelPresence>& voice_people) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const std::int64_t space = app.current_space;
  // Read once before the click is handled, so the arrow and the tooltip of this frame agree with
  // each other even if the header is being clicked.
  const bool collapsed = section_collapsed(space, section);
  add_space(9);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  ImGui::PushID("section");
  ImGui::PushID(section);
  const bool toggled = ImGui::InvisibleButton(
      "header", ImVec2(std::max(1.0f, width - SECTION_HEADER_BUTTON_ROOM), SECTION_HEADER_HEIGHT));
  const bool hovered = ImGui::IsItemHovered();
  const float cy = min.y + SECTION_HEADER_HEIGHT / 2;
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    tooltip(collapsed ? "Развернуть каналы" : "Свернуть прочитанные каналы");
  }
  paint_icon(draw, min.x + 10, cy, collapsed ? "chevron-right" : "chevron-down", 14,
             hovered ? TEXT_BRIGHT : TEXT_MUTED);
  paint_left_text(draw, min.x + 24, cy, section == 0 ? TEXT_SECTION_TITLE : VOICE_SECTION_TITLE, 11, TEXT_MUTED, true);
  if (manage) {
    const ImRect plus(ImVec2(min.x + width - 26, min.y), ImVec2(min.x + width - 1, min.y + 25));
    if (icon_button(plus, "plus", "Новый канал", TEXT_MUTED))
      open_dialog(app, "channel", json{{"voice", section == 1}});
  }
  ImGui::PopID();
  ImGui::PopID();
  // Stored after the header is painted but before the rooms are planned. The flag is read again
  // below, so the room list follows a click at once and the arrow catches up in the next frame.
  if (toggled) set_section_collapsed(space, section, !collapsed);

  SectionRoomsInput input;
  input.rooms = &rooms;
  input.expanded = !section_collapsed(space, section);
  // While the call view is open, the room on screen is the call's, which can differ from the
  // current text room.
  input.selected_room = app.call_view_open ? app.call_room : app.current_room;
  input.call_room = app.call_room;
  input.section = section;
  for (const SectionRow& row : plan_section_rows(input)) {
    if (row.heading) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
      // Headings take no clicks, so an empty item is enough to advance the layout and to give
      // IsItemVisible something to test.
      ImGui::Dummy(ImVec2(w, CATEGORY_ROW_HEIGHT));
      if (ImGui::IsItemVisible())
        paint_elided_text(draw, at.x + 12, at.y + CATEGORY_ROW_HEIGHT / 2, row.category, w - 20, 11,
                          theme_accent_color(), true);
      continue;
    }
    draw_room_row(app, row, section, manage, voice_people);
  }
}

void draw_space(AppState& app, const ModelSpace* space_record) {
  draw_events_and_invite(app, space_record);
  // The rooms are asked for once per section; the people in voice are copied,
  // since a click (joining, watching) may bring presence within the frame.
  const StateModel& model = app.model;
  const RoomRefs text = section_rooms(model, app.current_space, 0);
  const RoomRefs voice = section_rooms(model, app.current_space, 1);
  // One list for all voice rooms; draw_room_row picks out the entries whose `voice` equals its
  // room id. occupants_of returns positions in presence(), not user ids.
  std::vector<ModelPresence> voice_people;
  for (const ModelRoom* room : voice)
    for (std::size_t at : model.occupants_of(room->id)) voice_people.push_back(model.presence()[at]);
  const bool manage = has_space_permission(app, PERM_MANAGE_CHANNELS);
  draw_section(app, 0, text, manage, voice_people);
  draw_section(app, 1, voice, manage, voice_people);
}
}  // namespace

// The result is a view into the room's own string, so it must not be kept longer than the room.
std::string_view room_category(const ModelRoom& room, std::int64_t section) {
  const std::string_view category = room.category;
  if (category.empty()) return category;
  // The section's own title as a category is the section itself, already
  // headed by its title: its rooms go with the rooms of no category.
  return utf8_upper(category) == (section == 1 ? VOICE_SECTION_TITLE : TEXT_SECTION_TITLE) ? std::string_view()
                                                                                           : category;
}

// Returns pointers into the model's room list, not copies, so the result is meant for immediate
// use and must not outlive that list. rooms_of returns positions in rooms(), which are resolved
// here.
RoomRefs section_rooms(const StateModel& model, std::int64_t space, std::int64_t section) {
  RoomRefs out;
  for (std::size_t at : model.rooms_of(space)) {
    const ModelRoom& room = model.rooms()[at];
    if (room.voice == (section == 1)) out.push_back(&room);
  }
  // Filtering before the stable sort keeps the same relative order as sorting
  // every room first.
  std::stable_sort(out.begin(), out.end(), [section](const ModelRoom* a, const ModelRoom* b) {
    return room_category(*a, section) < room_category(*b, section);
  });
  return out;
}

// Turns sorted rooms into the rows to draw. Expanded rooms with the categories "", "a", "a", "b"
// give: room, heading A, room, room, heading B, room. The input has to be sorted by category,
// because a heading is added wherever the category differs from that of the room before; unsorted
// rooms would repeat headings.
std::vector<SectionRow> plan_section_rows(const SectionRoomsInput& input) {
  std::vector<SectionRow> rows;
  if (!input.rooms) return rows;
  // Starting with an empty category means the leading rooms without one get no heading.
  std::string_view previous;
  for (const ModelRoom* room : *input.rooms) {
    const std::int64_t id = room->id;
    SectionRow row;
    row.room = room;
    row.selected = id == input.selected_room && id != 0;
    row.unread = room->unread();
    row.emphasized = row.selected || row.unread;
    const bool call = id == input.call_room && id != 0;
    // Only a collapsed section drops rooms. The call's room is tested separately because it stays
    // without being emphasized, so its participants remain reachable.
    if (!row.emphasized && !input.expanded && !call) continue;
    const std::string_view category = room_category(*room, input.section);
    if (input.expanded && category != previous) {
      SectionRow heading;
      heading.heading = true;
      heading.category = utf8_upper(category);
      rows.push_back(std::move(heading));
    }
    previous = category;
    rows.push_back(row);
  }
  return rows;
}

// The order decides when several flags are set: a private stage room shows the lock. `locked` is
// tested after the voice section has returned, so it only changes the icon of text rooms.
const char* room_icon(const ModelRoom& room, bool voice_section) {
  if (room.is_private) return "lock";
  if (room.stage) return "podcast";
  if (room.forum) return "messages-square";
  if (voice_section) return "volume-2";
  if (room.locked) return "megaphone";
  return "hash";
}

std::size_t coming_event_count(const StateModel& model, std::int64_t space, std::int64_t now_unix) {
  return model.coming_events(space, now_unix).size();
}

namespace {
// Builds a key such as "channel-group-42-1" for the voice section of space 42. It is hashed
// without ImGui's id stack, so the flag is found again from whatever nesting the call comes from.
ImGuiID section_flag_id(std::int64_t space, int section) {
  const std::string key = "channel-group-" + std::to_string(space) + "-" + std::to_string(section);
  return ImHashStr(key.c_str());
}
}  // namespace

// The main window's memory keeps the flags for the run, whichever scroll
// area the side bar is drawn in.
namespace {
// Returns null when there is no ImGui context or current window. Sections then read as expanded
// and setting a flag does nothing, so callers need no check of their own.
ImGuiStorage* flag_storage() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  ImGuiWindow* window = ImGui::GetCurrentWindowRead();
  if (!window) return nullptr;
  return &window->RootWindow->StateStorage;
}
}  // namespace

bool section_collapsed(std::int64_t space, int section) {
  ImGuiStorage* storage = flag_storage();
  return storage && storage->GetBool(section_flag_id(space, section), false);
}

void set_section_collapsed(std::int64_t space, int section, bool collapsed) {
  if (ImGuiStorage* storage = flag_storage()) storage->SetBool(section_flag_id(space, section), collapsed);
}

// With 7 watched and {3, 5} as extras, choosing 5 leaves 5 watched and {3, 7}. If nothing was
// watched (0), the entry is erased instead, so no 0 enters the list. A user who was not among the
// extras simply replaces the watched one, and the extras stay as they were.
bool take_watched_stream(std::int64_t user, std::int64_t own_uid, std::int64_t& watched_user,
                         std::vector<std::int64_t>& watched_extras) {
  // Our own stream and the one already watched change nothing, and false tells the caller not to
  // start watching again.
  if (user == own_uid || user == watched_user) return false;
  auto it = std::find(watched_extras.begin(), watched_extras.end(), user);
  if (it != watched_extras.end()) {
    if (watched_user != 0) *it = watched_user;
    else watched_extras.erase(it);
  }
  watched_user = user;
  return true;
}

void draw_side_bar(AppState& app, bool direct_conversation, const ModelSpace* space) {
  // Only the vertical spacing is tightened; the horizontal one is carried over from the current
  // style. Every path must reach the matching PopStyleVar, or the spacing would leak into whatever
  // is drawn next.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, ITEM_SPACING));
  // A direct conversation has a space id of its own, so testing for 0 alone would draw it as a
  // space with rooms.
  if (app.current_space == 0 || direct_conversation) draw_home(app);
  else draw_space(app, space);
  ImGui::PopStyleVar();
}
