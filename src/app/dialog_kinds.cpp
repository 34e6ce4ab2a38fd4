/*
 * Connects dialog kinds to the functions that draw them, so that the host can draw a dialog
 * knowing only its kind. Each registration stores a callable taking the state and a DialogFrame;
 * small lambdas adapt functions that want only the width, a kind name or a set of painters. The
 * callables outlive register_dialog_kinds, so they hold what they need by value. Kinds without a
 * body of their own go to the fallback at the end.
 */
#include "app/dialog_kinds.h"

#include "call/settings_window.h"
#include "call/soundboard.h"
#include "chat/composer/emoji_picker.h"
#include "chat/composer/upload_dialog.h"
#include "chat/messages/message_menu.h"
#include "chat/navigation/avatar.h"
#include "chat/navigation/community_events.h"
#include "chat/navigation/group_members.h"
#include "chat/search/message_search.h"
#include "chat/search/quick_switcher.h"
#include "chat/search/saved_posts.h"
#include "desktop/availability_dialog.h"
#include "dialogs/account_security.h"
#include "dialogs/bots_manager.h"
#include "dialogs/user_card.h"
#include "chat/navigation/member_menu.h"
#include "dialogs/channel_editor.h"
#include "dialogs/dialog_layer.h"
#include "dialogs/server/server_management.h"
#include "dialogs/server/server_settings.h"
#include "dialogs/emoji_manager.h"
#include "dialogs/group_dialog.h"
#include "dialogs/invites.h"
#include "dialogs/message_filter.h"
#include "dialogs/profile_editor.h"
#include "dialogs/space_forms.h"
#include "imgui.h"
#include "dialogs/ownership_transfer.h"
#include "platform/audio_host.h"
#include "app/main_layout_regions.h"
#include "call/call_options.h"
#include "call/call_painting.h"
#include "call/incoming_call.h"
#include "call/stage_panel.h"
#include "video/share_dialog.h"

void register_dialog_kinds(AppState& app) {
  register_dialog_body(app, "find", [](AppState& a, const DialogFrame& f) { draw_message_search(a, f.width); });
  register_dialog_body(app, "quick", [](AppState& a, const DialogFrame& f) { draw_quick_switcher(a, f.width); });
  register_dialog_body(app, "upload", [](AppState& a, const DialogFrame& f) { draw_upload_dialog(a, f.width); });
  // One function draws both kinds and tells them apart by the name. The lambda copies the pointer,
  // not the loop variable, and the literal it points to lives as long as the program.
  for (const char* kind : {"availability", "notify"})
    register_dialog_body(app, kind,
                         [kind](AppState& a, const DialogFrame& f) { draw_availability_page(a, kind, f.width); });
  // Functions that already take the state and the frame are registered directly, without a lambda.
  register_dialog_body(app, "message", draw_message_menu);
  register_dialog_body(app, "photo", draw_photo_viewer);
  register_dialog_body(app, "emoji", draw_emoji_dialog);
  register_dialog_body(app, "reactions", draw_call_reactions_dialog);
  register_dialog_body(app, "call_options", draw_call_options_dialog);
  register_dialog_body(app, "emote", draw_emoji_manager_dialog);
  register_dialog_body(app, "invite", draw_invites_dialog);
  register_dialog_body(app, "transfer", draw_transfer_dialog);
  register_dialog_body(app, "automod", draw_automod_dialog);
  register_dialog_body(app, "audit", draw_audit_dialog);
  // Hands the people dialogs their avatar and member menu painters as values. The avatar's last
  // argument is fixed to false here, so those dialogs cannot vary it.
  const PeoplePainters people{
      [](AppState& a, ImDrawList* d, ImVec2 c, std::int64_t u, float s) { draw_avatar(a, d, c, u, s, false); },
      [](AppState& a, float w, std::int64_t u) { draw_member_menu(a, w, u); }};
  // Captured by copy here and for "members": the local people is gone when this function returns,
  // long before a dialog is drawn.
  register_dialog_body(app, "user", [people](AppState& a, const DialogFrame& f) { draw_user_card(a, people, f); });
  register_dialog_body(app, "members",
                       [people](AppState& a, const DialogFrame& f) { draw_members_dialog(a, people, f); });
  for (const char* kind : {"channel", "rename"})
    register_dialog_body(app, kind, [kind](AppState& a, const DialogFrame& f) { draw_channel_editor(a, kind, f); });
  register_dialog_body(app, "calendar", draw_calendar_dialog);
  register_dialog_body(app, "event_edit", draw_event_editor);
  register_dialog_body(app, "saved_posts", draw_saved_posts_dialog);
  for (const char* kind : {"bots", "bot_edit", "bot_key"})
    register_dialog_body(app, kind, [kind](AppState& a, const DialogFrame& f) { draw_bots_dialog(a, kind, f.width); });
  for (const char* kind : {"soundboard", "sound_manage", "record"})
    register_dialog_body(app, kind, [kind](AppState& a, const DialogFrame& f) {
      draw_soundboard_dialog(a, system_audio_host(), kind, f.width);
    });
  register_dialog_body(app, "new", draw_new_space_dialog);
  register_dialog_body(app, "friend", draw_friend_dialog);
  register_dialog_body(app, "poll", draw_poll_dialog);
  // "group" and "group_manage" share one body; the flag is true for the first and false for the
  // second. The member list painter is passed in as a parameter.
  register_dialog_body(app, "group",
                       [](AppState& a, const DialogFrame& f) { draw_group_dialog(a, f, true, draw_group_members); });
  register_dialog_body(app, "group_manage",
                       [](AppState& a, const DialogFrame& f) { draw_group_dialog(a, f, false, draw_group_members); });
  register_dialog_body(app, "factor_check", draw_factor_check_dialog);
  register_dialog_body(app, "factor_setup", draw_factor_setup_dialog);
  register_dialog_body(app, "factor_codes", draw_factor_codes_dialog);
  register_dialog_body(app, "password", draw_password_dialog);
  register_dialog_body(app, "recover", draw_recover_dialog);
  // The same editor serves both profiles: false for the user's own, true for the one on a server.
  register_dialog_body(app, "profile", [](AppState& a, const DialogFrame& f) { draw_profile_editor(a, f, false); });
  register_dialog_body(app, "guild_profile",
                       [](AppState& a, const DialogFrame& f) { draw_profile_editor(a, f, true); });
  register_dialog_body(app, "settings", [](AppState& a, const DialogFrame& f) {
    // The parts are filled again for each frame. This body also takes the height, which the host
    // sets to the settings window's own height; for other kinds the frame carries the height of
    // the main window.
    SettingsWindowParts parts;
    parts.draw_avatar = draw_avatar;
    parts.draw_account_security = draw_account_security;
    draw_settings_window(a, f.width, f.height, parts);
  });
  // The init-capture calls call_painters() once, at registration, and the lambda keeps the result.
  // "call" below holds its own copy.
  register_dialog_body(app, "ring", [painters = call_painters()](AppState& a, const DialogFrame& f) {
    draw_incoming_call_dialog(a, painters, f.width);
  });
  register_dialog_body(app, "call", [painters = call_painters()](AppState& a, const DialogFrame& f) {
    draw_call_people_dialog(a, painters, f.width);
  });
  register_dialog_body(app, "space", draw_server_settings_page);
  register_dialog_body(app, "share",
                       [](AppState& a, const DialogFrame& f) { draw_broadcast_control_panel(a, f.width); });
  // One body serves many kinds here, so it reads a.dialog_kind when drawing instead of capturing a
  // name. "roles", for example, has a title in the host but no registration in this function.
  register_fallback_dialog_body(app,
                                [](AppState& a, const DialogFrame& f) { draw_server_management(a, f, a.dialog_kind); });
}
