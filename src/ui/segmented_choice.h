// A row of options drawn as one segmented control, shared by the settings
// pages and the share dialog.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "imgui.h"

struct SegmentedClick {
  bool clicked = false;
  std::size_t index = 0;
};
// A row of options as wide as the available width; `selected` outside the
// list marks none.
SegmentedClick segmented_choice(std::span<const std::string> labels, std::size_t selected);
