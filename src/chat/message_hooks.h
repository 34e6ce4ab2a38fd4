// What the message screens draw through a neighbouring screen: a message's
// attached file.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "imgui.h"

struct AppState;

// The attachment of a message with a non-empty "file".
void draw_message_attachment(AppState& app, const nlohmann::json& message);
