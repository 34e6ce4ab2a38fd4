/*
 * Connects the main layout's regions to the screens that fill them, mostly by passing the call on.
 * The layout supplies the area and a few flags, and these functions add what a screen also needs,
 * such as the model's space or the current window's rectangle.
 */
#include "app/main_layout_regions.h"

#include "state/actions.h"
#include "ui/layout_widgets.h"
#include "state/permissions.h"
#include "chat/navigation/avatar.h"
#include "chat/navigation/channel_sidebar.h"
#include "chat/navigation/friends_page.h"
#include "chat/navigation/member_list.h"
#include "chat/room/room_view.h"
#include "call/call_window.h"
#include "chat/navigation/space_rail.h"
#include "state/dialog_state.h"
#include "base/json_access.h"

// Each region hands over to the screen that fills it.
void draw_rail_content(AppState& app, bool direct_conversation) { draw_space_rail(app, direct_conversation); }
void draw_side_bar_content(AppState& app, bool direct_conversation) {
  draw_side_bar(app, direct_conversation, app.model.space(app.current_space));
}
// The dialog gets the space's entry from the raw server state, not the parsed model object the
// side bar uses.
void open_space_settings(AppState& app) {
  open_dialog(app, "space", find_by_id(app.server_state, "spaces", app.current_space));
}
void draw_open_room(AppState& app, bool direct_conversation) {
  // Takes the rectangle of ImGui's current window, so the caller must already have opened the
  // room's child.
  draw_room_view(app, ImGui::GetCurrentWindow()->Rect(), direct_conversation);
}
void draw_member_column(AppState& app) { draw_member_list(app); }
// Hands the call view its avatar and room drawing as callbacks.
CallPainters call_painters() {
  CallPainters painters;
  painters.avatar = [](AppState& app, ImDrawList* draw, ImVec2 centre, std::int64_t user, float size, bool dot) {
    draw_avatar(app, draw, centre, user, size, dot);
  };
  painters.room_view = [](AppState& app, const ImRect& rect, bool direct) { draw_room_view(app, rect, direct); };
  return painters;
}
void draw_friends_content(AppState& app, float content_width) { draw_friends_section(app, content_width); }
void draw_call_window(AppState& app, ImVec2 min, ImVec2 max) {
  // Not a recursion: the ImRect argument and the painters select another overload.
  draw_call_window(app, ImRect(min, max), call_painters());
}
void draw_own_avatar(AppState& app, ImVec2 centre, float size) {
  draw_avatar(app, ImGui::GetWindowDrawList(), centre, app.own_uid, size, true);
}
