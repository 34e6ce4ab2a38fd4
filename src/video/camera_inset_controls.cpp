#include "video/camera_inset_controls.h"

void draw_camera_inset_controls(AppState&, InsetControlsPlace) {}
