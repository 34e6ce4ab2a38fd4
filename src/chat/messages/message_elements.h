// The pieces the renderer places around and inside a message body: the header
// line (name, badges, time), the quote of the answered message, the code
// block, the reaction chips and the framed card of a bot message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat/messages/rich_message.h"
#include "imgui.h"

struct AppState;

// [SECTION] derivations

// How wide the author's name may be on a row this wide.
float header_name_max_width(float row_width);

struct NameColorInputs {
  bool is_bot = false;
  std::int64_t rank = 0;
  bool has_role = false;  // the author holds a role in the current space
  std::int64_t top_role_color = 0;  // "color" of the author's top role
  bool is_own = false;
};
ImU32 header_name_color(const NameColorInputs& in);

// The quote line: "[Спойлер]" for a quote with a spoiler, else at most 60
// characters (a longer one keeps 59 and gets "…").
std::string reply_quote_text(std::string_view quote);

// "{emoji}  {count}".
std::string reaction_chip_text(const ReactionGroup& group);
nlohmann::json reaction_request(std::int64_t room, std::int64_t message_id, const std::string& emoji);

// [SECTION] drawing

void draw_message_header(AppState& app, const MessageRowInputs& row);
void draw_bot_badge();
void draw_reply_quote(const nlohmann::json& message, float width);
void draw_code_block(std::string_view body);
// Chips wrap onto further rows within `width`.
void draw_reaction_chips(AppState& app, const std::vector<ReactionGroup>& groups, std::int64_t message_id, float width);
// `available_width`: the width of the message column.
void draw_card_frame(AppState& app, const nlohmann::json& message, float available_width);
