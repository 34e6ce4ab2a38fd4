// One modal dialog at a time: a kind (a short lower-case word) and its JSON
// data, both kept in the application record. Screens open dialogs here; the
// dialog host of the per-frame update draws the open one through
// `draw_dialog`, which hands it to the body the record holds for its kind.
// Bodies built in other folders are registered by the record's builder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/app_state.h"
#include "state/dialog_state.h"

// The body of `kind` in the record; a later registration replaces an
// earlier one, also the layer's own ("confirm").
void register_dialog_body(AppState& app, const std::string& kind, DialogBody body);
// Draws every kind nobody registered (the administration dialogs), and
// nothing for a kind it does not know either.
void register_fallback_dialog_body(AppState& app, DialogBody body);
bool has_dialog_body(const AppState& app, const std::string& kind);

// Draws the content of the open dialog of `kind` into the current window.
void draw_dialog(AppState& app, const std::string& kind, float width, float height);
