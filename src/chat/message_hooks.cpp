#include "chat/message_hooks.h"

#include "app/actions.h"
#include "app/app_state.h"
#include "ui/fonts.h"
#include "ui/json_access.h"
#include "ui/text_fit.h"
#include "ui/theme.h"

void draw_message_attachment(AppState& app, const nlohmann::json& message) {
  (void)app;
  const std::string_view name = json_str(message, "filename");
  const std::string text = name.empty() ? std::string(json_str(message, "file")) : std::string(name);
  draw_text(ImGui::GetWindowDrawList(), FontFamily::regular, 14.0f, ImGui::GetCursorScreenPos(), TEXT_MUTED, text);
  ImGui::Dummy(measure_text(FontFamily::regular, 14.0f, text));
}
