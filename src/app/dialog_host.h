// The modal window around the open dialog: title and width by kind, the
// header with its close button, closing by Escape or a click on the backdrop,
// and what has to happen when a dialog of a given kind closes. Also the
// per-frame clean-ups of resources that live only while their dialog is open.
#pragma once

#include <string>
#include <string_view>

#include "state/app_state.h"

// Window padding of the modal and the gap the initial size leaves around it.
inline constexpr float DIALOG_PADDING = 24.0f;
inline constexpr float DIALOG_ROUNDING = 18.0f;
// Width of every dialog without a rule of its own.
inline constexpr float DIALOG_DEFAULT_WIDTH = 420.0f;

// The window title of a kind; "Kestrune" for one not in the table.
std::string dialog_title(const AppState& app, std::string_view kind);
// The content width of a kind for a main window `screen_width` wide.
float dialog_content_width(const AppState& app, std::string_view kind, float screen_width);

// Shows the open dialog and applies the closing rules; called by the update
// while `dialog_kind` is not empty.
void host_dialog(AppState& app);
// With no dialog open, a modal window left from a dialog that was closed
// elsewhere (by a server message, say) is taken down so it stops blocking.
void close_stale_dialog_window();

// The closing rules of kind `closed`, run when the host sees that kind go.
void run_dialog_closing_rules(AppState& app, const std::string& closed, const std::string& initial_input,
                              const std::string& initial_output);

// Stops the microphone test after 30 s or once "settings" is not open.
void clean_up_mic_test(AppState& app);
// Drops the capture preview and the share sources once "share" is not open.
void clean_up_capture_preview(AppState& app);
// Stops the voice-message recorder once "record" is not open.
void clean_up_voice_recorder(AppState& app);
