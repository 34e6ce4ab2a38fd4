// The custom emoji of the current space ("emote"): a form that adds a
// picture under a short name, and the space's emoji with a delete button each.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

struct AppState;
struct DialogFrame;

// The records of "emotes" that belong to `space` ("gid", 0 when missing), in order.
std::vector<nlohmann::json> space_emotes(const nlohmann::json& emotes, std::int64_t space);

void draw_emoji_manager_dialog(AppState& app, const DialogFrame& frame);
