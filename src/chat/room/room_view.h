// The open text room (or direct or group conversation): the header, the
// banners, the message list, the composer or a read-only notice, and the
// reconnecting banner while offline. Marks the room read while the window
// has the focus and takes the frame's dropped files (`dropped_files`) as
// attachments.
#pragma once

#include "state/model/model.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/app_state.h"
#include "imgui.h"
#include "imgui_internal.h"

inline constexpr const char* READ_ONLY_TEXT = "Этот канал доступен только для чтения";
inline constexpr const char* RECONNECTING_TEXT = "Переподключение…";

// Pure rules, for tests.
bool room_writable(const AppState& app, const ModelRoom& room);
std::string composer_placeholder(const AppState& app, const ModelRoom& room, bool direct,
                                 const std::string& title);
// The room's "latest" is past its "seen" (each 0 unless an integer).
bool room_has_unread(const ModelRoom& room);

// `rect` in screen coordinates; its top is the main window's top.
void draw_room_view(AppState& app, const ImRect& rect, bool direct);
