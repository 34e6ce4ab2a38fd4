// The panel of the own running share inside the "share" dialog: what is
// sent, its pause and sound buttons, who watches, the live quality, the
// switch to another source and the end of the broadcast.
#pragma once

struct AppState;
struct CaptureSession;

void draw_running_share_panel(AppState& app, float width);
// "Пауза" / "Продолжить", and "Убрать звук" / "Включить звук" when the share
// sends sound; each press announces the new state to the call's room.
void draw_share_pause_buttons(AppState& app, CaptureSession& session, float width);
