// The open dialog as the record keeps it: a kind (a short lower-case word)
// and its JSON data. Screens open, replace and close dialogs here; the dialog
// layer draws the open one. Changing the kind wipes what the kind that was
// left kept of secrets.
#pragma once

#include <string>
#include <string_view>

#include "state/app_state.h"

// Makes `kind` the open dialog with `data`, replacing any other, and runs the
// per-kind preparations ("settings" keeps the devices it opened with, "invite"
// asks for the invites, "watch" starts watching instead of opening).
void open_dialog(AppState& app, std::string_view kind, Json data);
// The channel editor's data for an existing room: the record with its integer
// flags turned into switches ("private", "forum" and "stage" on when 1,
// "locked" from "rules_locked" when that is an integer, else from "locked").
// Done once when "rename" opens, whatever keys the record holds; "voice"
// stays the record's integer.
Json room_editor_data(Json record);
// Closes the open dialog without its closing rules (a server message or an
// action that ends what the dialog was about).
void close_dialog(AppState& app);
// Queues `request` and closes the dialog, even when the queue refused it.
void send_and_close_dialog(AppState& app, Json request);
// Replaces the dialog by a confirmation that queues `request` only when the
// user presses "Подтвердить".
void ask_confirm(AppState& app, Json request, std::string_view question);

class AudioHost;
// Fills the record's input and output device names from `host`, in the host's
// order; devices without a readable name are left out, a failing list is empty.
void refresh_audio_device_names(AppState& app, AudioHost& host);

// Kinds whose data or record fields hold secrets (passwords, one-time codes,
// the recovery key, the authenticator QR code).
bool is_account_dialog(std::string_view kind);
// The texture of the picture pasted into the dialog "upload".
inline constexpr const char* UPLOAD_PREVIEW_TEXTURE = "clipboard-image";

// Wipes what a dialog of kind `closed` leaves behind: for the account kinds
// the "qr" texture, the code and the recovery key; for "upload" the pasted
// picture's preview; when no dialog is open any more, the dialog data and
// both text buffers.
void forget_dialog_secrets(AppState& app, std::string_view closed);
// Overwrites the characters of the data's "token" (a new bot's key) and
// empties it, so the text does not linger in freed memory.
void wipe_dialog_token(Json& data);
// Overwrites the secrets a dialog of `kind` keeps in its data: every string
// of an account dialog's, the token of "bot_key"'s.
void wipe_dialog_data(Json& data, std::string_view kind);

// Notices a change of `dialog_kind` made anywhere since the last call and
// wipes the secrets of the kind that was left. Returns whether it changed.
bool sync_dialog_kind(AppState& app);
