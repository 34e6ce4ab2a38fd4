// The quality column of the share dialog (resolution, frame rate, bitrate and
// the switches), the summary with the start button, and the live quality
// section of a running share.
#pragma once

struct AppState;
struct CaptureSession;
struct ShareQuality;

void draw_share_quality_settings(AppState& app);
// The summary and the start button, which starts the share.
void draw_share_summary(AppState& app, float width);
// Changes `quality` (a copy of the running share's) and hands a change to the engine.
void draw_live_quality_dialog(AppState& app, ShareQuality& quality, CaptureSession& session);

// What the start button does: ends the preview, starts the share of the
// selected source and files it, announces it and closes the dialog.
void start_share_from_dialog(AppState& app);
