// The toolkit keeps its own copies of the text a field edits (the edit
// buffer, the text at activation, the undo history and the text of the field
// that just lost the keyboard). Forgetting a typed password means forgetting
// those copies as well.
#pragma once

// Takes the keyboard from any text field and overwrites every copy the
// toolkit holds of edited text. Does nothing without a toolkit context.
void wipe_text_field_copies();

// Overwrites what the toolkit still holds of the field `left` once it lost
// the keyboard, without disturbing a field that took it over: the edit
// state when it is still the left field's, else only what lies past the new
// field's own text and undo history, and the left field's last text.
void wipe_left_field_copies(unsigned int left);
