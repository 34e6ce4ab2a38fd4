// A person's round picture: the uploaded picture or a coloured letter disc,
// the green ring while they speak in the current call (else their decoration
// ring) and, on request, the presence dot. It only paints: callers allocate
// the space and sense the clicks.
#pragma once

#include <cstdint>
#include <string>


#include "imgui.h"

struct AppState;
struct ModelLook;
struct ModelPresence;

void draw_avatar(AppState& app, ImDrawList* draw_list, ImVec2 centre, std::int64_t user, float size, bool status_dot);

// [pure pieces]
// The disc colour of a look's colour (its low three bits pick one of eight).
ImU32 avatar_disc_color(const ModelLook& look);
// The first character of the name upper-cased, "?" for an empty name.
std::string avatar_initial(const ModelLook& look);
// The presence dot's colour: by the entry's mode, grey when absent (offline).
ImU32 presence_dot_color(const ModelPresence* presence_entry);
// The corner radius that makes the picture round: size / 2 kept to 0..255.
float avatar_picture_rounding(float size);
