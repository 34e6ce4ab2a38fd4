// One row of the message list with what the pointer brings: the highlight
// behind the message and the strip of action buttons (reaction, reply, more),
// and the message menu on a right click.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "imgui.h"
#include "imgui_internal.h"

struct AppState;

inline constexpr const char* REACTIONS_FORBIDDEN = "Реакции запрещены в этом канале";

// [SECTION] derivations

// How many buttons the strip shows: the last ones of reaction, reply, more.
int action_button_count(bool grouped, float row_width);
// The strip's rectangle for a row whose top-left corner is `left_top`.
ImRect action_strip_rect(bool grouped, ImVec2 left_top, float row_width, float row_height);
// In a forum room "reply" opens the thread of the post the message belongs
// to ("reply" when positive, else the message itself): the request for it, or
// nothing in any other room.
std::optional<nlohmann::json> forum_reply_request(const AppState& app, const nlohmann::json& message);
// The author's rank in the current space: the "role" of their membership, 0 when none.
std::int64_t author_rank_in_space(const AppState& app, std::int64_t author_uid);

// [SECTION] drawing

void draw_message_actions(AppState& app, const nlohmann::json& message, bool grouped);
