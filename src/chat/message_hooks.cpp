#include "chat/message_hooks.h"

#include "app/actions.h"
#include "app/app_state.h"
#include "ui/fonts.h"
#include "ui/json_access.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

void paint_message_avatar(AppState& app, ImDrawList* draw, ImVec2 centre, std::int64_t user, float size,
                          bool status_dot) {
  const Json person = space_profile(app, user, app.current_space);
  draw->AddCircleFilled(centre, size * 0.5f, member_color(json_i64(person, "color")));
  const std::string_view name = json_str(person, "name");
  const std::string initial(name.substr(0, utf8_prefix_bytes(name, 1)));
  const ImVec2 extent = measure_text(FontFamily::bold, size * 0.4f, initial);
  draw_text(draw, FontFamily::bold, size * 0.4f, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f),
            TEXT_BRIGHT, initial);
  (void)status_dot;
}

void draw_message_attachment(AppState& app, const nlohmann::json& message) {
  (void)app;
  const std::string_view name = json_str(message, "filename");
  const std::string text = name.empty() ? std::string(json_str(message, "file")) : std::string(name);
  draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, 14.0f, ImGui::GetCursorScreenPos(), TEXT_MUTED, text);
  ImGui::Dummy(measure_text(FontFamily::regular, 14.0f, text));
}
