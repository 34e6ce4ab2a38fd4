// The toolkit keeps its own copies of the text a field edits (the edit
// buffer, the text at activation, the undo history and the text of the field
// that just lost the keyboard). Forgetting a typed password means forgetting
// those copies as well.
#pragma once

// Takes the keyboard from any text field and overwrites every copy the
// toolkit holds of edited text. Does nothing without a toolkit context.
void wipe_text_field_copies();
