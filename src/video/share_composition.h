// The composition a share or a preview starts with, read from the share
// dialog's data: the crop, and the camera drawn over the picture with its
// corner, width and mirroring from the settings.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "video/screen_session.h"

struct AppState;

// "pip_corner" (0..3, default 3), "pip_percent" (12..40, default 24) and
// "pip_mirror" (a boolean, default false).
PipLayout read_pip_layout(const nlohmann::json& settings);
// The packed form: percent << 16 | corner << 8 | mirror.
std::uint32_t pack_pip_layout(const PipLayout& layout);
PipLayout unpack_pip_layout(std::uint32_t packed);

// A camera-only dialog shares the whole camera without an inset; otherwise
// the crop of "crop", and the camera of "inset" when that names a camera of
// the source list and the own camera is off. Reads only.
ShareComposition read_share_composition(const AppState& app);
