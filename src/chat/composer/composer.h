// The message input at the bottom of the room view: a box that grows from one
// to five lines, holding the attach button, the draft editor, the voice
// message, poll and emoji buttons and the send button; the reply or edit bar
// above it and who is typing below. Enter sends, Shift+Enter breaks the line,
// Ctrl+Shift+V pastes a picture from the clipboard.
#pragma once

#include <string>
#include <string_view>

#include "state/app_state.h"
#include "imgui.h"
#include "imgui_internal.h"

// Draws the composer at the bottom of `rect` (screen coordinates of the room
// view) and returns its top, in the same coordinates, for the list above.
float draw_composer(AppState& app, const ImRect& rect, std::string_view placeholder);

struct DraftEditorResult {
  ImGuiID id = 0;        // the editor had the keyboard focus or lost it in this frame; 0 otherwise
  bool submit = false;   // Enter without Shift while focused
  bool changed = false;  // the user edited the text in this frame
};
// The multi-line field bound to `draft` inside `rect`, `rows` lines high.
// Sends the typing notice itself.
DraftEditorResult draw_draft_editor(AppState& app, std::string& draft, const ImRect& rect, int rows,
                                    std::string_view hint);
