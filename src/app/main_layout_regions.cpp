#include "app/main_layout_regions.h"

#include "state/actions.h"
#include "ui/layout_widgets.h"
#include "state/permissions.h"
#include "chat/navigation/avatar.h"
#include "chat/navigation/collectors_index.h"
#include "chat/navigation/channel_sidebar.h"
#include "chat/navigation/friends_page.h"
#include "chat/navigation/member_list.h"
#include "chat/room/room_view.h"
#include "chat/navigation/space_rail.h"
#include "state/dialog_state.h"
#include "base/json_access.h"

// Each region hands over to the screen that fills it; the call view shows only
// the frame the layout paints around it until the call screens are linked in.
void draw_rail_content(AppState& app, bool direct_conversation) { draw_space_rail(app, direct_conversation); }
void draw_side_bar_content(AppState& app, bool direct_conversation) {
  const Json* space = find_record_by_id(json_at(app.server_state, "spaces"), app.current_space);
  draw_side_bar(app, direct_conversation, space ? *space : Json());
}
void draw_open_room(AppState& app, bool direct_conversation) {
  draw_room_view(app, ImGui::GetCurrentWindow()->Rect(), direct_conversation);
}
void draw_member_column(AppState& app) { draw_member_list(app); }
void draw_friends_content(AppState& app, float content_width) { draw_friends_section(app, content_width); }
void draw_call_window(AppState&, ImVec2, ImVec2) {}
void draw_own_avatar(AppState& app, ImVec2 centre, float size) {
  draw_avatar(app, ImGui::GetWindowDrawList(), centre, app.own_uid, size, true);
}

std::string call_title_for_room(const AppState& app) {
  const Json& room = find_by_id(app.server_state, "rooms", app.call_room);
  const Json& space = find_by_id(app.server_state, "spaces", json_i64(room, "gid"));
  const std::int64_t other = json_i64(space, "other");
  if (other > 0) return json_text(space_profile(app, other, app.current_space), "name");
  if (other < 0) return json_text(space, "name");
  return json_text(room, "name");
}

void open_share_dialog(AppState& app) {
  if (app.call_room == 0) return;
  if (!has_room_permission(app, app.call_room, PERM_VIDEO)) {
    set_notice(app, "Демонстрация запрещена правами канала");
    return;
  }
  open_dialog(app, "share", Json{{"kind", 1}});
}
