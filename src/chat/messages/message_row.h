// One message row: the avatar column and the body column beside it.
#pragma once

#include <cstdint>

#include "chat/messages/rich_message.h"

struct AppState;

// Width of the avatar column; a grouped message leaves it empty so its body
// lines up with the bodies above it.
inline constexpr float AVATAR_COLUMN_WIDTH = 43.0f;
inline constexpr float ROW_LEFT_PADDING = 9.0f;

void draw_message_row(AppState& app, const MessageRowInputs& row);
void draw_avatar_column(AppState& app, bool grouped, bool is_bot, std::int64_t author_uid);
void draw_body_column(AppState& app, const MessageRowInputs& row);

// A click on an author: the own profile editor, or the person's card.
void open_author_profile(AppState& app, std::int64_t author_uid);
