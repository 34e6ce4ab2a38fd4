#include "app/dialog_kinds.h"

#include "chat/quick_switcher.h"

void register_dialog_kinds() {
  register_search_dialogs();
}
