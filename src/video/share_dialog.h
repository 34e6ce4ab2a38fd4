// The "share" dialog: the source picker with its preview and crop drawing
// beside the quality column, the panel of a running share, and the switch to
// another source while a share stays on the air. Drawn every frame from the
// record and the dialog's data; controls edit the data or the settings, or
// call the share engine.
#pragma once

struct AppState;
struct CaptureSession;

// The dialog body in the mode its data selects.
void draw_broadcast_control_panel(AppState& app, float width);
// The left column of the picker.
void draw_share_source_picker(AppState& app, float width);
// The tab row: the heading of the camera-only form, or "Приложения" / "Экраны".
// Returns whether the user chose the other tab.
bool draw_source_tabs(AppState& app, float width);
// The preview picture of `session` (none: the last picture, if any) at `height`.
void draw_share_preview(AppState& app, CaptureSession* session, float height);
