// The body of a bot's card: title, description, name/value fields and a row
// of buttons whose presses go to the bot through the service.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

struct AppState;

// Shown over every card button.
inline constexpr const char* BOT_BUTTON_HINT = "Передать боту ваш ID и нажатие этой кнопки";

// Buttons work only while online and in a room that is not locked (a room
// missing from the server state counts as not locked).
bool bot_buttons_enabled(const AppState& app);

// The request of a press: the message's "id" and the button's "id" go back as
// they came, a missing one as null.
nlohmann::json card_button_request(std::int64_t room, const nlohmann::json& message, const nlohmann::json& button);

// Draws the card body `width` px wide; the frame around it is the caller's.
void draw_bot_card(float width, const nlohmann::json& card, AppState& app, const nlohmann::json& message);
void draw_card_fields(const nlohmann::json& field);
void draw_card_buttons(const nlohmann::json& card, AppState& app, const nlohmann::json& message);
