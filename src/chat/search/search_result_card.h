// One found message in the search dialog: author, room and time, a jump to
// the message, and a preview with spoilers hidden.
#pragma once

#include <cstdint>
#include <string>

#include "state/app_state.h"

// The preview line: "body", or "filename" when the body is empty;
// "[Спойлер]" when the text holds a spoiler, else at most 240 characters.
std::string search_result_preview(const Json& result);

void draw_search_result_card(float width, const Json& result, const Json& room, AppState& app, std::int64_t rid);
