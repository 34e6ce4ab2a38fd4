/*
 * Lays out the open room for one frame, from the header and banners down to the composer, with the
 * message list filling what is left between them. The list is drawn last because both of its edges
 * come from the other parts. After drawing, the room is marked read if its newest messages could
 * be seen, and files dropped on the window are handed on as attachments.
 */
#include "chat/room/room_view.h"

#include <algorithm>
#include <utility>

#include "state/permissions.h"
#include "state/actions.h"
#include "chat/messages/attachment.h"
#include "chat/composer/composer.h"
#include "chat/messages/message_list.h"
#include "chat/room/room_header.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

void draw_centred(ImDrawList* dl, FontFamily family, float size, const ImRect& box, ImU32 color,
                  std::string_view text) {
  const ImVec2 ts = measure_text(family, size, text);
  draw_text(dl, family, size, box.GetCenter() - ts * 0.5f, color, text);
}

// Without a focus callback the window counts as focused, so rooms are still marked read.
bool window_has_focus(const AppState& app) { return app.gui.window_focused ? app.gui.window_focused() : true; }

}  // namespace

// `room` must be the open one: the lock is read from it, but the permission is looked up for
// app.current_room.
bool room_writable(const AppState& app, const ModelRoom& room) {
  if (room.locked) return false;
  return has_room_permission(app, app.current_room, PERM_SEND);
}

std::string composer_placeholder(const AppState& app, const ModelRoom& room, bool direct, const std::string& title) {
  // An open thread wins over the forum text, as writing there answers the thread and does not
  // start a topic.
  if (app.thread_root > 0) return "ветку";
  if (room.forum) return "форум · новая тема";
  return (direct ? "@" : "#") + title;
}

bool room_has_unread(const ModelRoom& room) { return room.unread(); }

void draw_room_view(AppState& app, const ImRect& rect, bool direct) {
  const RoomViewInputs in = read_room_view_inputs(app, rect, direct);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float L = rect.Min.x, R = rect.Max.x, B = rect.Max.y;

  draw_room_header(app, in);
  const float list_top = draw_room_banners(app, in);

  const bool writable = room_writable(app, in.room);
  float composer_top = B - 65;
  if (writable) {
    composer_top = draw_composer(app, rect, composer_placeholder(app, in.room, direct, in.title));
  } else {
    const ImRect box(ImVec2(L + 16, B - 65), ImVec2(R - 16, B - 19));
    dl->AddRectFilled(box.Min, box.Max, theme_color(ThemeRole::hover), 10);
    draw_centred(dl, FontFamily::bold, 14, box, TEXT_MUTED, READ_ONLY_TEXT);
  }

  // The list scrolls on its own for every room and list kind.
  const float list_height = std::max(composer_top - list_top - 6, 10.0f);
  ImGui::SetCursorScreenPos(ImVec2(L + 6, list_top));
  ImGui::PushID("room-list");
  // PushID takes an int, so the 64-bit room id goes in as two parts. Room 2^31 + 5 gives 5 and 1,
  // and so does not share its scroll position with room 5.
  ImGui::PushID(static_cast<int>(app.current_room & 0x7FFFFFFF));
  ImGui::PushID(static_cast<int>(app.current_room >> 31));
  ImGui::PushID(app.list_kind.c_str());
  if (ImGui::BeginChild("messages", ImVec2(std::max(R - L - 12, 1.0f), list_height), false)) {
    MessageListView view;
    view.width = R - L;
    view.call_chat = in.call_chat;
    view.title = in.title;
    view.other = in.other;
    view.direct = direct;
    // The message list still reads the room's record as received.
    view.room = room_record_document(app, app.current_room);
    draw_message_list(app, view);
  }
  if (!app.is_online) {
    // Over the list's top, above what the list drew.
    ImDrawList* over = ImGui::GetWindowDrawList();
    // Passing false replaces the child's clip rectangle instead of narrowing it, so the banner
    // shows even where the list starts lower down.
    over->PushClipRect(rect.Min, rect.Max, false);
    const ImRect banner(ImVec2(L + 10, rect.Min.y + 64), ImVec2(R - 10, rect.Min.y + 98));
    over->AddRectFilled(banner.Min, banner.Max, OFFLINE_BANNER_FILL, 8);
    draw_centred(over, FontFamily::bold, 14, banner, TEXT_BRIGHT, RECONNECTING_TEXT);
    over->PopClipRect();
  }
  // ImGui requires this call even when BeginChild returned false. It also has to follow the
  // offline banner, which draws into the child's own list.
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();

  // Pins, search results and other special lists need not show the newest messages, so they leave
  // the room unread.
  if (window_has_focus(app) && app.list_kind.empty() && room_has_unread(in.room)) mark_room_read(app);

  // The list is emptied whatever happens next, so files dropped while offline, in a read-only room
  // or under a dialog are discarded and do not turn up in a later frame.
  std::vector<std::string> dropped = std::exchange(app.dropped_files, {});
  std::erase_if(dropped, [](const std::string& p) { return p.empty(); });
  if (!dropped.empty() && app.dialog_kind.empty() && app.is_online && writable &&
      has_room_permission(app, app.current_room, PERM_ATTACH))
    pick_attachments(app, dropped);
}
