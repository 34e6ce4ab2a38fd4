// Whether an item shows the keyboard's focus: it holds the navigation focus
// and the focus highlight is on (it is off while the mouse was used last).
#pragma once

#include "imgui.h"

bool keyboard_focused(ImGuiID id);
