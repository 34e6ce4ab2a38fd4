// The settings window's page "Игровой оверлей": the in-game card's switches,
// monitor, corner, size, opacity and rows with a live preview, the global
// hot keys and quick panel switches, and the games that game detection
// looks for. Every control writes into the settings document in memory; the
// settings window saves it when it closes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/app_state.h"

// At most this many games are kept; a label holds at most 40 characters.
inline constexpr std::size_t GAMES_MAX = 40;
// Title of the file dialog that picks a game's program.
inline constexpr const char* GAME_FILE_DIALOG_TITLE = "Выберите программу игры";
inline constexpr std::size_t GAME_LABEL_MAX_CHARS = 40;
inline constexpr const char* OVERLAY_KEYS_HINT =
    "Ctrl+Shift и O — скрыть панель, M — микрофон, D — звук, P — пауза эфира, S — остановить показ.";

enum class GameAdd { added, not_text, full, known, no_name };
// Adds the program at `path` (already known to be a regular executable file)
// to "games": its file name in lower case as "exe", the name without every
// trailing ".exe" (cut to 40 characters) as "label". Returns what happened;
// only `added` changes the settings.
GameAdd add_game_entry(nlohmann::json& settings, std::string_view path);
// The label a program's file name gets.
std::string game_label_of(std::string_view file_name);
// The corner chooser's value: "hud_place" as an integer in 0..3.
std::int64_t shown_hud_place(const nlohmann::json& settings);

void draw_overlay_settings(AppState& app, float width);
void draw_game_settings(AppState& app, nlohmann::json& settings, float width);
void draw_game_row(nlohmann::json& entry, std::size_t index, std::optional<std::size_t>& remove);
