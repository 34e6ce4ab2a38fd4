// What the message screens draw through neighbouring screens: the avatar of
// a person and a message's attached file. Both are linked in from the
// navigation and attachment screens when present.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "imgui.h"

struct AppState;

// The person's avatar centred on `centre`, `size` px across.
void paint_message_avatar(AppState& app, ImDrawList* draw, ImVec2 centre, std::int64_t user, float size,
                          bool status_dot);

// The attachment of a message with a non-empty "file".
void draw_message_attachment(AppState& app, const nlohmann::json& message);
