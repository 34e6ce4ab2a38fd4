// The bookmarked messages the service listed ("saved_posts"): each with its
// author, time and text, a button that removes the bookmark and one that
// opens the message in its room.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

struct AppState;
struct DialogFrame;

inline constexpr const char* NO_SAVED_POSTS_TEXT = "Сохраняйте сообщения через меню с тремя точками.";

// What a saved item shows as its text: the body, else the attached file's name.
std::string saved_post_text(const nlohmann::json& item);

void draw_saved_posts_dialog(AppState& app, const DialogFrame& frame);
