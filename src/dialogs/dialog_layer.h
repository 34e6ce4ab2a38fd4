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

#include "state/app_state.h"
#include "state/dialog_state.h"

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

// Draws the content of the open dialog of `kind` into the current window.
void draw_dialog(AppState& app, const std::string& kind, float width, float height);

