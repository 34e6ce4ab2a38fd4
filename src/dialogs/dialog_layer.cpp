#include "dialogs/dialog_layer.h"

#include <map>

#include "state/actions.h"
#include "state/services.h"
#include "net/protocol.h"
#include "platform/audio_host.h"
#include "base/json_access.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {
// Kind names outside this length range are never looked up in the registry.
constexpr std::size_t MIN_KIND_LENGTH = 3;
constexpr std::size_t MAX_KIND_LENGTH = 13;
// Fill of the button that carries out a confirmed action.
constexpr ImU32 CONFIRM_FILL = rgb(0xB1445D);
constexpr float CONFIRM_GAP = 10.0f;

struct Registry {
  std::map<std::string, DialogBody, std::less<>> bodies;
  DialogBody fallback;
};
Registry& registry() {
  static Registry instance;
  return instance;
}

void draw_confirm(AppState& app, const DialogFrame& frame) {
  ImGui::TextUnformatted(std::string(json_str(frame.data, "what")).c_str());
  add_space(CONFIRM_GAP);
  if (themed_button("Подтвердить", CONFIRM_FILL, frame.width)) {
    // Only a request object goes out; anything else would reach the service as a stray frame.
    const Json& request = json_at(frame.data, "cmd");
    if (request.is_object())
      send_and_close_dialog(app, request);
    else
      close_dialog(app);
    return;
  }
  if (themed_button("Отмена", theme_surface_color(), frame.width)) close_dialog(app);
}

// The layer's own body registers itself once, before any lookup.
const bool confirm_registered = [] {
  register_dialog_body("confirm", draw_confirm);
  return true;
}();

}  // namespace

void register_dialog_body(const std::string& kind, DialogBody body) { registry().bodies[kind] = std::move(body); }
void register_fallback_dialog_body(DialogBody body) { registry().fallback = std::move(body); }
bool has_dialog_body(const std::string& kind) { return registry().bodies.count(kind) != 0; }

void draw_dialog(AppState& app, const std::string& kind, float width, float height) {
  (void)confirm_registered;
  DialogFrame frame;
  frame.width = width;
  frame.height = height;
  frame.data = app.dialog_data;
  frame.id = json_i64(frame.data, "id");
  frame.space = find_by_id(app.server_state, "spaces", app.current_space);
  const auto& reg = registry();
  if (kind.size() >= MIN_KIND_LENGTH && kind.size() <= MAX_KIND_LENGTH) {
    auto it = reg.bodies.find(kind);
    if (it != reg.bodies.end() && it->second) return it->second(app, frame);
  }
  if (reg.fallback) reg.fallback(app, frame);
}
