/*
 * Maps dialog kinds to the functions that draw them through one table, used both to recognise a
 * kind and to draw it. The matched body gets a frame built anew from the current state, so a new
 * dialog needs just a table entry and a function.
 */
#include "dialogs/server/server_management.h"

#include "imgui.h"

#include "admin/roles.h"
#include "dialogs/server/member_roles.h"
#include "dialogs/server/role_editor.h"
#include "dialogs/server/room_overrides.h"
#include "ui/fonts.h"
#include "ui/theme.h"

namespace {
struct ManagementBody {
  std::string_view kind;
  void (*draw)(AppState&, const ManagementFrame&);
};
constexpr ManagementBody MANAGEMENT_BODIES[] = {
    {"roles", draw_roles_dialog},         {"role_edit", draw_role_edit_dialog}, {"assign", draw_assign_dialog},
    {"role_pick", draw_role_pick_dialog}, {"timeout", draw_timeout_dialog},     {"effective", draw_effective_dialog},
    {"rules", draw_rules_dialog},         {"rule", draw_rule_dialog},
};
}  // namespace

ManagementFrame prepare_management_frame(const AppState& app, const DialogFrame& dialog) {
  const PermissionView view = permission_view(app);
  // The frame keeps a reference to `dialog` but its own copy of the roles, so it must not outlive
  // the caller's DialogFrame.
  return ManagementFrame{dialog, own_position(view), space_permissions(view),
                         space_roles(app.server_state, app.current_space)};
}

bool is_management_kind(std::string_view kind) {
  for (const ManagementBody& body : MANAGEMENT_BODIES)
    if (body.kind == kind) return true;
  return false;
}

void draw_server_management(AppState& app, const DialogFrame& dialog, std::string_view kind) {
  for (const ManagementBody& body : MANAGEMENT_BODIES)
    if (body.kind == kind) {
      const ManagementFrame frame = prepare_management_frame(app, dialog);
      body.draw(app, frame);
      return;
    }
}

bool collapsible_section(const char* id, std::string_view title) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetNextItemOpen(false, ImGuiCond_Appearing);
  // The id should begin with "##" so that ImGui shows no label of its own under the title.
  const bool open = ImGui::CollapsingHeader(id);
  const ImGuiStyle& style = ImGui::GetStyle();
  // With padding 4 and font size 13 the title starts 21 pixels in, clear of the arrow.
  draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, ImGui::GetFontSize(),
            ImVec2(at.x + style.FramePadding.x * 2 + ImGui::GetFontSize(), at.y + style.FramePadding.y), TEXT_NORMAL,
            title);
  return open;
}
