// The camera drawn over a shared picture: its choice, corner, width and
// mirroring, in the share dialog's source column before a share and in the
// panel of a running share.
#pragma once

struct AppState;
struct CaptureSession;

enum class InsetControlsPlace {
  source_picker,  // before the share: the choice goes into the dialog data
  running_share,  // on the air: the running share's inset is changed at once
};

// The dialog calls it only where the camera section belongs: with a valid
// source chosen and the own camera off (and, in the picker, outside the
// camera-only form with at least one camera listed; on the air, for a share
// that is not a camera).
void draw_camera_inset_controls(AppState& app, InsetControlsPlace place);
// Under the local preview: the state of the camera it carries over the
// picture (its name, the wait for it, or its failure in red); nothing when it
// carries none.
void draw_preview_camera_status(const CaptureSession& preview);
