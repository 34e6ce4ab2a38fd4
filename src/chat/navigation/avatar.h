// A person's round picture: the uploaded picture or a coloured letter disc,
// the green ring while they speak in the current call (else their decoration
// ring) and, on request, the presence dot. It only paints: callers allocate
// the space and sense the clicks.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "imgui.h"

struct AppState;

void draw_avatar(AppState& app, ImDrawList* draw_list, ImVec2 centre, std::int64_t user, float size, bool status_dot);

// [pure pieces]
// The disc colour of a profile's "color" (missing or not an integer counts as 0).
ImU32 avatar_disc_color(const nlohmann::json& profile);
// The first character of "name" upper-cased, "?" for a missing or empty name.
std::string avatar_initial(const nlohmann::json& profile);
// The presence dot's colour: by "mode" of the entry, grey when absent (offline).
ImU32 presence_dot_color(const nlohmann::json* presence_entry);
// The corner radius that makes the picture round: size / 2 kept to 0..255.
float avatar_picture_rounding(float size);
