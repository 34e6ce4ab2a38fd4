#include "app/dialog_kinds.h"

#include "chat/composer/emoji_picker.h"
#include "call/soundboard.h"
#include "chat/composer/upload_dialog.h"
#include "chat/messages/message_menu.h"
#include "chat/navigation/community_events.h"
#include "chat/search/message_search.h"
#include "chat/search/quick_switcher.h"
#include "chat/search/saved_posts.h"
#include "desktop/availability_dialog.h"
#include "dialogs/dialog_layer.h"
#include "dialogs/emoji_manager.h"
#include "dialogs/invites.h"
#include "platform/audio_host.h"

void register_dialog_kinds(AppState& app) {
  register_dialog_body(app, "find", [](AppState& a, const DialogFrame& f) { draw_message_search(a, f.width); });
  register_dialog_body(app, "quick", [](AppState& a, const DialogFrame& f) { draw_quick_switcher(a, f.width); });
  register_dialog_body(app, "upload", [](AppState& a, const DialogFrame& f) { draw_upload_dialog(a, f.width); });
  for (const char* kind : {"availability", "notify"})
    register_dialog_body(app, kind,
                         [kind](AppState& a, const DialogFrame& f) { draw_availability_page(a, kind, f.width); });
  register_dialog_body(app, "message", draw_message_menu);
  register_dialog_body(app, "photo", draw_photo_viewer);
  register_dialog_body(app, "emoji", draw_emoji_dialog);
  register_dialog_body(app, "reactions", draw_call_reactions_dialog);
  register_dialog_body(app, "emote", draw_emoji_manager_dialog);
  register_dialog_body(app, "invite", draw_invites_dialog);
  register_dialog_body(app, "calendar", draw_calendar_dialog);
  register_dialog_body(app, "event_edit", draw_event_editor);
  register_dialog_body(app, "saved_posts", draw_saved_posts_dialog);
  for (const char* kind : {"soundboard", "sound_manage", "record"})
    register_dialog_body(app, kind, [kind](AppState& a, const DialogFrame& f) {
      draw_soundboard_dialog(a, system_audio_host(), kind, f.width);
    });
}
