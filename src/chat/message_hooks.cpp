/*
 * Passes the message record on to draw_attachment, which does the drawing.
 */
#include "chat/message_hooks.h"

#include "app/app_state.h"
#include "chat/attachment.h"

void draw_message_attachment(AppState& app, const nlohmann::json& message) { draw_attachment(app, message); }
