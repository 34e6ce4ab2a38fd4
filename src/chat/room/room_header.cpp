/*
 * Draws the band above the open room and the banners under it, and starts the actions behind their
 * buttons. read_room_view_inputs copies what a frame needs out of the model, and both drawing
 * functions work from that copy while clicks change the app state directly. The sign of `other`
 * steers much of it: negative for a group, positive for a person, 0 for a server. Horizontal
 * positions are mostly counted back from the right edge, vertical ones from the view's top.
 * draw_room_banners returns where the message list may begin, so its result depends on which
 * banners are showing.
 */
#include "chat/room/room_header.h"

#include <algorithm>

#include "state/permissions.h"
#include "state/actions.h"
#include "state/controls.h"
#include "state/settings.h"
#include "chat/navigation/avatar.h"
#include "state/dialog_state.h"
#include "net/protocol.h"
#include "ui/fonts.h"
#include "ui/text_fit.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr float TOPIC_MIN_WIDTH = 720;        // the topic shows only in wider views
constexpr float MEMBER_COLUMN_WINDOW = 1120;  // narrower windows show members in a dialog
constexpr float LIVE_BANNER_TEXT_WIDE = 610;
constexpr std::size_t SHARER_NAME_CHARS = 20;

// `x` is already a screen coordinate, while `y` counts from the view's top; callers therefore pass
// values such as R - 112 next to plain heights.
ImVec2 at(const RoomViewInputs& in, float x, float y) { return ImVec2(x, in.rect.Min.y + y); }

// Centred only vertically, around `cy`; the text starts at `left`.
void draw_centred_text(ImDrawList* dl, FontFamily family, float size, float left, float cy, ImU32 color,
                       const std::string& text) {
  const ImVec2 ts = measure_text(family, size, text);
  draw_text(dl, family, size, ImVec2(left, cy - ts.y / 2), color, text);
}

// Drops the own share: the capture stops with its session, and the others learn it from the voice state.
void stop_own_screen_share(AppState& app) {
  app.screen_capture.reset();
  app.share_viewers.clear();
  app.textures.remove("self-screen");
  // By now the capture is gone, so the state sent follows the stop. Outside a call there is no
  // room to report to.
  if (app.call_room != 0) send_voice_state(app, app.call_room);
}

// The result borrows the name from the model, so it must be used before the model changes. It is
// empty when the model has no look for the user.
std::string_view sharer_name(const AppState& app, std::int64_t user) {
  const ModelLook* look = app.model.look(user, app.current_space);
  return look ? std::string_view(look->name) : std::string_view();
}

void open_members(AppState& app, const RoomViewInputs& in) {
  if (in.other < 0) {
    // A group opens its management dialog, the conversation with oneself the own profile, and one
    // with somebody else that person's card. The own id has to be tested before the general
    // positive case, which would otherwise take it. A server has no single person to show, so it
    // gets the member list.
    open_dialog(app, "group_manage", space_record_document(app, in.space.id));
  } else if (in.other > 0 && in.other == app.own_uid) {
    open_dialog(app, "profile", space_profile(app, app.own_uid, 0));
  } else if (in.other > 0) {
    open_dialog(app, "user", space_profile(app, in.other, app.current_space));
  } else {
    // The window's size callback is optional; without it ImGui's display size decides between the
    // column and the dialog.
    const float window_width = app.gui.window_size ? app.gui.window_size().first : ImGui::GetIO().DisplaySize.x;
    if (window_width > MEMBER_COLUMN_WINDOW) app.member_list_shown = !app.member_list_shown;
    else open_dialog(app, "members", Json::object());
  }
}

// `voice_room` is 0 when the conversation has no voice room, and the press then does nothing.
void start_video_call(AppState& app, std::int64_t voice_room) {
  if (voice_room == 0) return;
  if (voice_room == app.call_room) {
    app.controls.call->open_call_view(app);
    // The control is a toggle, so it is called only while the camera is off; otherwise asking for
    // video would switch a running camera off.
    if (!app.camera_capture) app.controls.call->toggle_camera(app);
    return;
  }
  // Recorded before joining, so the request for video is already in place when join_voice_room
  // runs.
  app.video_call_room = voice_room;
  join_voice_room(app, voice_room);
}

void draw_call_chat_header(AppState& app, const RoomViewInputs& in) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float L = in.rect.Min.x, R = in.rect.Max.x;
  paint_icon(dl, L + 25, in.rect.Min.y + 29, "message-square", 19, TEXT_MUTED);
  draw_centred_text(dl, FontFamily::bold, 16, L + 45, in.rect.Min.y + 29, TEXT_BRIGHT, "Чат звонка");
  auto button = [&](float x) { return ImRect(at(in, x, 12), at(in, x + 32, 44)); };
  if (icon_button(button(R - 112), "pin", "Закреплённые сообщения", TEXT_MUTED))
    send_request(app, pins_request(app.current_room));
  if (icon_button(button(R - 77), "search", "Поиск по сообщениям", TEXT_MUTED))
    open_dialog(app, "find", Json::object());
  if (icon_button(button(R - 42), "x", "Скрыть чат", TEXT_MUTED)) {
    app.call_chat_shown = false;
    // Indexing a JSON value by key throws when it holds something like an array or a number, so
    // settings that are not an object are replaced first.
    if (!app.settings.is_object()) app.settings = Json::object();
    app.settings["call_chat"] = false;
    save_settings(app);
  }
  dl->AddRectFilled(at(in, L, 57), at(in, R, 58), theme_color(ThemeRole::separator));
}

}  // namespace

// Room and space are copied, not referenced, so the frame's parts see the same values even if a
// click changes the model midway. An unknown room or person leaves the defaults and an empty
// title.
RoomViewInputs read_room_view_inputs(const AppState& app, const ImRect& rect, bool direct) {
  RoomViewInputs in;
  in.rect = rect;
  in.direct = direct;
  const StateModel& model = app.model;
  if (const ModelRoom* room = model.room(app.current_room)) in.room = *room;
  if (const ModelSpace* space = model.space(app.current_space)) in.space = *space;
  in.other = in.space.other;
  if (direct) {
    if (in.other < 0) {
      in.title = in.space.name;
    } else if (const ModelLook* look = model.look(in.other, app.current_space)) {
      in.title = look->name;
    }
  } else {
    in.title = in.room.name;
  }
  // Being in a call is not enough: the short header is used only while the call view is open too.
  in.call_chat = app.call_room != 0 && app.call_view_open;
  return in;
}

bool room_topic_shown(float width, bool direct, const ModelRoom& room) {
  return width > TOPIC_MIN_WIDTH && !direct && !room.topic.empty();
}

// The title starts at 53, so in a direct conversation it ends at R - 335 at the latest, 17 short
// of the video button at R - 318. In a server a view 500 wide allows 150, one 400 wide is raised
// to 72 and one 700 wide is cut to 290. At the lower bound the title no longer shrinks with the
// view.
float room_title_width(float width, bool direct) {
  return std::clamp(direct ? width - 388 : width - 350, 72.0f, 290.0f);
}

const char* room_mark_icon(const ModelRoom& room) {
  // Voice is tested first, so a room flagged as both voice and forum gets the speaker.
  if (room.voice) return "volume-2";
  if (room.forum) return "messages-square";
  return "hash";
}

std::int64_t conversation_voice_room(const StateModel& model, std::int64_t space) {
  return model.first_room(space, true);
}

std::vector<std::int64_t> live_sharers(const StateModel& model, std::int64_t call_room, std::int64_t own_uid) {
  // 0 means no call, so there is nobody to look up.
  if (call_room == 0) return {};
  return model.sharers_in(call_room, own_uid);
}

// The kind wins over the thread: `thread_root` matters only when the list is neither "locate" nor
// "pins".
std::string list_banner_title(const std::string& list_kind, std::int64_t thread_root) {
  if (list_kind == "locate") return "История до найденного сообщения";
  if (list_kind == "pins") return "Закреплённые сообщения";
  return thread_root != 0 ? "Ветка ответов" : "Результаты поиска";
}

void draw_room_header(AppState& app, const RoomViewInputs& in) {
  if (in.call_chat) {
    draw_call_chat_header(app, in);
    return;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float L = in.rect.Min.x, R = in.rect.Max.x, W = R - L;
  const float top = in.rect.Min.y;

  // Leading mark.
  if (in.other < 0) paint_icon(dl, L + 31, top + 30, "users", 23, theme_accent_color());
  else if (in.direct) draw_avatar(app, dl, ImVec2(L + 31, top + 30), in.other, 33, true);
  else paint_icon(dl, L + 28, top + 31, room_mark_icon(in.room), 23, COLOR_INACTIVE);

  // Title and topic.
  const std::string title = fit_text_to_width(in.title, room_title_width(W, in.direct), 17);
  // Measured after fitting, so the separator and topic follow the title as shown and not its full
  // length.
  const ImVec2 ts = measure_text(FontFamily::bold, 17, title);
  draw_text(dl, FontFamily::bold, 17, ImVec2(L + 53, top + 30 - ts.y / 2), TEXT_BRIGHT, title);
  const float TE = L + 53 + ts.x;
  if (room_topic_shown(W, in.direct, in.room)) {
    dl->AddRectFilled(ImVec2(TE + 17, top + 20), ImVec2(TE + 18, top + 41), theme_color(ThemeRole::separator));
    // The topic runs from TE + 32 to R - 290, ten short of the bell. With the widest title, 290,
    // and a view just over 720, about 55 remain, so the width stays positive.
    paint_elided_text(dl, TE + 32, top + 31, in.room.topic, R - 322 - TE, 13, COLOR_INACTIVE, false);
  }

  auto button = [&](float x) { return ImRect(at(in, x, 13), at(in, x + 34, 47)); };
  const bool voice_room = in.room.voice;
  const std::int64_t conversation_voice = in.direct ? conversation_voice_room(app.model, app.current_space) : 0;
  if (!in.direct && voice_room) {
    const char* tip = app.call_room == app.current_room ? "Вернуться к звонку" : "Войти в голосовой канал";
    if (icon_button(button(R - 318), "phone", tip, COLOR_GREEN)) join_voice_room(app, app.current_room);
  }
  // The order of the tests matters: icon_button both draws and reports, so testing `direct` first
  // keeps the button out of server rooms.
  if (in.direct && icon_button(button(R - 318), "video", "Начать видеозвонок", TEXT_NORMAL))
    start_video_call(app, conversation_voice);
  const bool silenced = room_notify_level(app, app.current_room) == 2;
  if (icon_button(button(R - 280), silenced ? "bell-off" : "bell", "Уведомления", TEXT_MUTED))
    open_dialog(app, "notify", Json{{"id", app.current_room}});
  if (in.direct) {
    // Here the button comes first, so it is drawn even when the conversation has no voice room;
    // the press is then ignored. The settings button below works the other way round and is not
    // drawn without the permission.
    if (icon_button(button(R - 244), "phone", "Позвонить", COLOR_GREEN) && conversation_voice != 0)
      join_voice_room(app, conversation_voice);
  } else if (has_space_permission(app, PERM_MANAGE_CHANNELS) &&
             icon_button(button(R - 244), "settings", "Настройки канала", TEXT_MUTED)) {
    open_dialog(app, "rename", room_record_document(app, in.room.id));
  }
  if (icon_button(button(R - 208), "pin", "Закреплённые сообщения",
                  app.list_kind == "pins" ? theme_accent_color() : TEXT_MUTED))
    send_request(app, pins_request(app.current_room));
  if (icon_button(button(R - 172), in.other > 0 ? "user-round" : "users", "Участники", TEXT_MUTED))
    open_members(app, in);

  // Search box.
  const ImRect search(at(in, R - 131, 15), at(in, R - 16, 47));
  dl->AddRectFilled(search.Min, search.Max, theme_color(ThemeRole::background), 8);
  paint_icon(dl, R - 32, top + 31, "search", 15, COLOR_INACTIVE);
  draw_centred_text(dl, FontFamily::regular, 13, R - 119, top + 31, TEXT_NORMAL, "Поиск");
  const ImGuiID search_id = ImGui::GetID("##room-search");
  // The box is painted straight into the draw list, which ImGui does not treat as a widget.
  // ItemAdd registers its area and ButtonBehavior makes it clickable; a clipped box skips both the
  // tooltip and the click.
  if (ImGui::ItemAdd(search, search_id)) {
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(search, search_id, &hovered, &held);
    if (hovered) ImGui::SetTooltip("%s", "Поиск по сообщениям · Ctrl+F");
    if (clicked) open_dialog(app, "find", Json{{"all", false}});
  }
}

float draw_room_banners(AppState& app, const RoomViewInputs& in) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float L = in.rect.Min.x, R = in.rect.Max.x, W = R - L;
  const float top = in.rect.Min.y;
  // The offset of the next free row from the view's top. With no banner it stays 64, the live
  // banner sets it to 118 and the list banner adds 50, so both together give 168.
  float y0 = 64;

  const std::vector<std::int64_t> sharers = live_sharers(app.model, app.call_room, app.own_uid);
  const bool own_share = static_cast<bool>(app.screen_capture);
  // The own share takes precedence over those of others. Without one the list of sharers cannot be
  // empty here, which is what makes sharers.front() valid below.
  if (!in.call_chat && app.call_room != 0 && (own_share || !sharers.empty())) {
    dl->AddRectFilled(at(in, L + 15, 71), at(in, R - 15, 114), theme_color(ThemeRole::selected), 9);
    paint_icon(dl, L + 38, top + 92.5f, "screen-share", 20, theme_accent_color());
    std::string text;
    if (!own_share)
      text = ellipsize(sharer_name(app, sharers.front()), SHARER_NAME_CHARS) +
             " в эфире";
    else text = "Вы в эфире";
    (void)LIVE_BANNER_TEXT_WIDE;
    paint_elided_text(dl, L + 60, top + 92.5f, text, W - 270, 14, TEXT_BRIGHT, true);
    if (own_share &&
        icon_button(ImRect(at(in, R - 200, 76), at(in, R - 167, 109)), "settings", "Параметры эфира", TEXT_MUTED))
      open_dialog(app, "share", Json::object());
    bool pressed = false;
    {
      // The inner block closes the child area before the press is acted on.
      ChildUi area(ImRect(at(in, R - 161, 73), at(in, R - 24, 113)));
      pressed = themed_button(own_share ? "Остановить" : "Смотреть", theme_accent_strong_color(), 137);
    }
    if (pressed && own_share) {
      stop_own_screen_share(app);
    } else if (pressed && !sharers.empty() && sharers.front() != 0 && app.call_room != 0) {
      const std::int64_t who = sharers.front();
      if (who != app.own_uid && who != app.watched_user) {
        auto extra = std::find(app.watched_extras.begin(), app.watched_extras.end(), who);
        // Swaps the two streams: watching 5 with extras 8 and 9, a press for 8 leaves 5 and 9 as
        // extras. The slot must take the old value before watched_user is overwritten. If nobody
        // was watched, the slot receives 0, which the erase below removes.
        if (extra != app.watched_extras.end()) *extra = app.watched_user;
        app.watched_user = who;
        std::erase(app.watched_extras, 0);
        app.controls.call->watch_stream(app);
      }
      // Reached also when this person is already being watched; the press then just brings the
      // call view back with their screen in focus.
      app.popped_out = false;
      app.controls.call->open_call_view(app);
      app.call_focus = CallFocus{CALL_TILE_SCREEN, who};
      app.strip_hidden = false;
    }
    y0 = 118;
  }

  if (!app.list_kind.empty()) {
    dl->AddRectFilled(at(in, L + 15, y0 + 5), at(in, R - 15, y0 + 44), theme_color(ThemeRole::hover), 8);
    draw_centred_text(dl, FontFamily::bold, 14, L + 29, top + y0 + 24.5f, theme_accent_color(),
                      list_banner_title(app.list_kind, app.thread_root));
    if (icon_button(ImRect(at(in, R - 54, y0 + 8), at(in, R - 22, y0 + 40)), "x", "Вернуться", TEXT_MUTED))
      open_room(app, app.current_room);
    y0 += 50;
  }
  // Back to screen coordinates, which the caller needs to place the list.
  return top + y0;
}
