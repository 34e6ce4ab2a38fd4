// The dialogs of one message of the open room: the menu of what the user may
// do with it ("message") and the image viewer of its picture ("photo").
#pragma once

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

struct AppState;
struct DialogFrame;

// The menu's rows, top to bottom, each present only when it applies.
enum class MessageMenuRow { react, reply, save, copy, thread, end_poll, edit, pin, remove };

// Which rows the menu offers for `message` in the open room: the rights of
// the room, whether the user wrote it, polls, stickers and direct conversations.
std::vector<MessageMenuRow> message_menu_rows(const AppState& app, const nlohmann::json& message);

// The menu shows the message text above its rows in fewer than this many
// characters: a longer text keeps its first 89 and "…".
inline constexpr std::size_t MENU_BODY_CHARS = 90;
inline constexpr const char* DELETE_QUESTION = "Удалить сообщение?";
inline constexpr const char* PHOTO_WAITING_TEXT = "Ожидание изображения…";
// Room the viewer leaves under the picture for the window's header and margins.
inline constexpr float PHOTO_HEIGHT_MARGIN = 170.0f;

// The factor a w x h picture is drawn at so that it fits `content_width` and
// the screen's height less the margin, enlarged when small. None when the
// picture has no size or no positive, finite factor fits (a window too small
// to hold anything): nothing is drawn then rather than a picture of no size.
std::optional<float> photo_scale(float content_width, float screen_height, int width, int height);

void draw_message_menu(AppState& app, const DialogFrame& frame);
void draw_photo_viewer(AppState& app, const DialogFrame& frame);
