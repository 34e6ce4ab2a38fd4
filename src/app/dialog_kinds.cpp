#include "app/dialog_kinds.h"

#include "chat/quick_switcher.h"
#include "chat/upload_dialog.h"

void register_dialog_kinds() {
  register_search_dialogs();
  register_upload_dialog();
}
