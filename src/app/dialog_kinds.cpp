#include "app/dialog_kinds.h"

#include "chat/composer/upload_dialog.h"
#include "chat/search/message_search.h"
#include "chat/search/quick_switcher.h"
#include "desktop/availability_dialog.h"
#include "dialogs/dialog_layer.h"

void register_dialog_kinds(AppState& app) {
  register_dialog_body(app, "find", [](AppState& a, const DialogFrame& f) { draw_message_search(a, f.width); });
  register_dialog_body(app, "quick", [](AppState& a, const DialogFrame& f) { draw_quick_switcher(a, f.width); });
  register_dialog_body(app, "upload", [](AppState& a, const DialogFrame& f) { draw_upload_dialog(a, f.width); });
  for (const char* kind : {"availability", "notify"})
    register_dialog_body(app, kind,
                         [kind](AppState& a, const DialogFrame& f) { draw_availability_page(a, kind, f.width); });
}
