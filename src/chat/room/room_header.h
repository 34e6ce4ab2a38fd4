// The band above the open room: its mark, title and topic with the room's
// buttons (voice, call, notifications, settings, pins, members, search), or
// the short form shown beside a call; and the banners under it for a live
// screen share and for a special message list.
#pragma once

#include "state/model/model.h"

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/app_state.h"
#include "imgui.h"
#include "imgui_internal.h"

// What the room view reads once per frame and hands to its parts.
struct RoomViewInputs {
  ImRect rect;             // the view, screen coordinates
  bool direct = false;     // a direct or group conversation
  ModelRoom room;          // the open room (empty when unknown)
  ModelSpace space;        // the current space (empty when unknown)
  std::int64_t other = 0;  // the space's other person (-1 a group, 0 a server)
  std::string title;       // the room's name, or the person's / group's
  bool call_chat = false;  // the short form beside a call
};
RoomViewInputs read_room_view_inputs(const AppState& app, const ImRect& rect, bool direct);

// Pure rules of the header, for tests.
bool room_topic_shown(float width, bool direct, const ModelRoom& room);
float room_title_width(float width, bool direct);
// "volume-2", "messages-square" or "hash".
const char* room_mark_icon(const ModelRoom& room);
// The first voice room of `space`, or 0.
std::int64_t conversation_voice_room(const StateModel& model, std::int64_t space);
// The ids of the people sharing their screen in `call_room`, other than `own_uid`.
std::vector<std::int64_t> live_sharers(const StateModel& model, std::int64_t call_room, std::int64_t own_uid);
// The list banner's title for `list_kind`.
std::string list_banner_title(const std::string& list_kind, std::int64_t thread_root);

void draw_room_header(AppState& app, const RoomViewInputs& in);
// Draws the banners and returns the top of the area below them.
float draw_room_banners(AppState& app, const RoomViewInputs& in);
