// The space rail: the narrow column at the window's left edge with the home
// entry, one icon per server, and the button that creates or joins a server.
// It reads the record and calls actions; it sends nothing itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "state/model/model.h"

struct AppState;

inline constexpr float RAIL_CELL_WIDTH = 76;
inline constexpr float RAIL_CELL_HEIGHT = 50;
inline constexpr float RAIL_ICON_SIZE = 46;
inline constexpr float RAIL_TOP_SPACE = 11;
inline constexpr float RAIL_ITEM_SPACING = 6;
inline constexpr const char* HOME_ENTRY_NAME = "Друзья";
inline constexpr const char* RAIL_ADD_TOOLTIP = "Создать сервер или присоединиться";

// `direct_conversation`: the current space is a direct or group conversation.
void draw_space_rail(AppState& app, bool direct_conversation);

// [pure pieces]
struct RailUnread {
  ModelIdSet spaces;      // servers with an unread room
  bool home = false;  // some conversation has an unread room
};
RailUnread rail_unread_marks(const StateModel& model);

// Up to two characters of the name, upper-cased, without a trailing "…".
std::string space_initials(std::string_view name);

bool rail_entry_selected(std::int64_t entry, std::int64_t current_space, bool direct_conversation);
