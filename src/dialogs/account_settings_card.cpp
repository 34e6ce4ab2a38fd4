/*
 * Stacks the security block and a button for the "password" dialog, which starts with an empty
 * data object.
 */
#include "dialogs/account_settings_card.h"

#include "dialogs/account_security.h"
#include "state/dialog_state.h"
#include "ui/theme.h"
#include "ui/widgets.h"

void draw_account_settings_card(AppState& app, float width) {
  draw_account_security(app, width);
  if (themed_button("Сменить пароль", theme_surface_color(), width)) open_dialog(app, "password", Json::object());
}
