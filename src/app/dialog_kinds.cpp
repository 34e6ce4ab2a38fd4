#include "app/dialog_kinds.h"

#include "chat/composer/upload_dialog.h"
#include "chat/search/message_search.h"
#include "chat/search/quick_switcher.h"
#include "dialogs/dialog_layer.h"

void register_dialog_kinds() {
  register_dialog_body("find", [](AppState& app, const DialogFrame& frame) { draw_message_search(app, frame.width); });
  register_dialog_body("quick", [](AppState& app, const DialogFrame& frame) { draw_quick_switcher(app, frame.width); });
  register_dialog_body("upload", [](AppState& app, const DialogFrame& frame) { draw_upload_dialog(app, frame.width); });
}
