// One modal dialog at a time: a kind (a short lower-case word) and its JSON
// data, both kept in the application record. Screens open dialogs here; the
// dialog host of the per-frame update draws the open one through
// `draw_dialog`, which hands it to the body registered for its kind. Bodies
// built in other folders register themselves before the first frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/app_state.h"

// What a body gets besides the record: its content width, the screen height,
// the data's "id" and the current space's record, read before the body runs.
struct DialogFrame {
  float width = 0;
  float height = 0;
  std::int64_t id = 0;
  Json space;
  Json data;  // a copy of the data as it was when the frame began; bodies write the live one
};

using DialogBody = std::function<void(AppState&, const DialogFrame&)>;

// The body of `kind`; a later registration replaces an earlier one.
void register_dialog_body(const std::string& kind, DialogBody body);
// Draws every kind nobody registered (the administration dialogs), and
// nothing for a kind it does not know either.
void register_fallback_dialog_body(DialogBody body);
bool has_dialog_body(const std::string& kind);

// Makes `kind` the open dialog with `data`, replacing any other, and runs the
// per-kind preparations ("settings" keeps the devices it opened with, "invite"
// asks for the invites, "watch" starts watching instead of opening).
void open_dialog(AppState& app, std::string_view kind, Json data);
// Closes the open dialog without its closing rules (a server message or an
// action that ends what the dialog was about).
void close_dialog(AppState& app);
// Queues `request` and closes the dialog, even when the queue refused it.
void send_and_close_dialog(AppState& app, Json request);
// Replaces the dialog by a confirmation that queues `request` only when the
// user presses "Подтвердить".
void ask_confirm(AppState& app, Json request, std::string_view question);

// Draws the content of the open dialog of `kind` into the current window.
void draw_dialog(AppState& app, const std::string& kind, float width, float height);

class AudioHost;
// Fills the record's input and output device names from `host`, in the host's
// order; devices without a readable name are left out, a failing list is empty.
void refresh_audio_device_names(AppState& app, AudioHost& host);

// Kinds whose data or record fields hold secrets (passwords, one-time codes,
// the recovery key, the authenticator QR code).
bool is_account_dialog(std::string_view kind);
// Wipes what a dialog of kind `closed` leaves behind: for the account kinds
// the "qr" texture, the code and the recovery key; when no dialog is open any
// more, the dialog data and both text buffers.
void forget_dialog_secrets(AppState& app, std::string_view closed);
// Notices a change of `dialog_kind` made anywhere since the last call and
// wipes the secrets of the kind that was left. Returns whether it changed.
bool sync_dialog_kind(AppState& app);
