// The bots of the current space: their list ("bots"), the editor of one bot
// ("bot_edit") and the hand-over of a new token ("bot_key"). A bot lives in
// one text room; the editor works on a copy in the dialog data and nothing
// reaches the service before a save. The token is never drawn: it can only
// be copied, and its text is wiped when the dialog closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct AppState;
struct DialogFrame;

// The editor shows no add button once this many extra commands exist.
inline constexpr std::size_t BOT_COMMANDS_MAX = 24;
// An extra command's name takes at most this many characters.
inline constexpr std::size_t BOT_COMMAND_CHARS = 28;
inline constexpr const char* BOT_ROOM_CHANGE_NOTE =
    "При смене канала потребуется новый токен. Kestrune выдаст его после сохранения.";
inline constexpr const char* BOT_ROTATE_QUESTION = "Старый ключ сразу перестанет действовать. Выпустить новый?";
inline constexpr const char* BOT_DELETE_QUESTION = "Остановить бота и удалить его настройки?";
inline constexpr const char* BOT_TOKEN_COPIED = "Токен в буфере обмена";
// Where an external program reads and posts, after the service's base URL.
inline constexpr const char* BOT_INTERFACE_PATH = "/bot/messages";

// The list row of a bot: name, its room's name and the pause mark.
std::string bot_list_label(const nlohmann::json& bot, const nlohmann::json& rooms);
// The editor's working copy of an existing bot.
nlohmann::json bot_editor_data(const nlohmann::json& bot);
// The working copy of a new bot. Its room is the open room when that is a
// text room of the space, else the space's first text room (0 when none).
nlohmann::json new_bot_editor_data(const nlohmann::json& rooms, std::int64_t space, std::int64_t open_room);
// The rooms a bot may live in: the text rooms of `space`, in list order.
std::vector<nlohmann::json> bot_room_choices(const nlohmann::json& rooms, std::int64_t space);
// Whether saving an existing bot in `room` moves it (and so needs a new token).
bool bot_room_changes(const nlohmann::json& bots, std::int64_t uid, std::int64_t room);
// The line that tells an external program where to connect.
std::string bot_interface_line(std::string_view base_url);

void draw_bots_dialog(AppState& app, std::string_view kind, float width);
