#include "dialogs/dialog_layer.h"

#include <string_view>

#include "state/actions.h"
#include "state/controls.h"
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
constexpr float CONFIRM_GAP = 10.0f;

void draw_confirm(AppState& app, const DialogFrame& frame) {
  // Questions run longer than a line ("Подтвердите передачу прав владельца…").
  label(sized_text(std::string(json_str(frame.data, "what")), BODY_TEXT_SIZE, TEXT_NORMAL));
  add_space(CONFIRM_GAP);
  if (themed_button("Подтвердить", CONFIRM_BUTTON_FILL, frame.width)) {
    // Only a request object goes out; anything else would reach the service as a stray frame.
    const Json& request = json_at(frame.data, "cmd");
    if (request.is_object()) send_and_close_dialog(app, request);
    else close_dialog(app);
    return;
  }
  if (themed_button("Отмена", theme_surface_color(), frame.width)) close_dialog(app);
}

// The layer's own bodies, drawn for their kinds unless the record holds
// another body under the same kind.
struct LayerBody {
  std::string_view kind;
  void (*draw)(AppState&, const DialogFrame&);
};
constexpr LayerBody LAYER_BODIES[] = {{"confirm", draw_confirm}};

const LayerBody* layer_body(std::string_view kind) {
  for (const LayerBody& body : LAYER_BODIES)
    if (body.kind == kind) return &body;
  return nullptr;
}

void draw_body(AppState& app, const std::string& kind, const DialogFrame& frame) {
  const DialogBodies& bodies = app.dialog_bodies;
  if (kind.size() >= MIN_KIND_LENGTH && kind.size() <= MAX_KIND_LENGTH) {
    auto it = bodies.by_kind.find(kind);
    if (it != bodies.by_kind.end()) {
      if (it->second) it->second(app, frame);
      return;
    } else if (const LayerBody* own = layer_body(kind)) {
      return own->draw(app, frame);
    }
  }
  if (bodies.fallback) bodies.fallback(app, frame);
}

}  // namespace

void register_dialog_body(AppState& app, const std::string& kind, DialogBody body) {
  app.dialog_bodies.by_kind[kind] = std::move(body);
}
void register_fallback_dialog_body(AppState& app, DialogBody body) { app.dialog_bodies.fallback = std::move(body); }
bool has_dialog_body(const AppState& app, const std::string& kind) {
  return app.dialog_bodies.by_kind.count(kind) != 0 || layer_body(kind) != nullptr;
}

void draw_dialog(AppState& app, const std::string& kind, float width, float height) {
  DialogFrame frame;
  frame.width = width;
  frame.height = height;
  frame.data = app.dialog_data;
  frame.id = json_i64(frame.data, "id");
  frame.space = find_by_id(app.server_state, "spaces", app.current_space);
  draw_body(app, kind, frame);
  // The frame's copy of the data holds whatever secret the dialog's data holds.
  wipe_dialog_data(frame.data, kind);
}
