// The operations behind the call controls: ringing and declining, the own
// camera and share, focusing a tile, opening and leaving the call view, and
// the look-ups that name the call, find its chat and list its members and
// tiles. One protocol rule lives here: which cameras this client asks to receive.
// Interface thread only; nothing waits for an answer.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "state/app_state.h"

struct CallTile {
  int kind = CALL_TILE_PERSON;  // CALL_TILE_PERSON or CALL_TILE_SCREEN
  std::int64_t user = 0;
  bool operator==(const CallTile&) const = default;
};

// At most this many cameras are received at once.
inline constexpr std::size_t MAX_CAMERA_SUBSCRIPTIONS = 6;

// [look-ups]
std::string call_title_for_room(const AppState& app);
// A person's name and palette colour as the current space shows them (their
// profile there, else their own look); empty and 0 when unknown.
std::string shown_name(const AppState& app, std::int64_t user);
std::int64_t shown_color(const AppState& app, std::int64_t user);
// The room whose chat belongs to the call: a conversation's text room, else
// the call room itself; 0 without a call.
std::int64_t call_chat_room(const AppState& app);
// The own id first, then the others of the call room ascending, each once.
std::vector<std::int64_t> call_member_ids(const AppState& app);
// Screen tiles of the sharers, then person tiles (by the call options).
std::vector<CallTile> build_call_tiles(const AppState& app, const std::vector<std::int64_t>& members);
// Whether the person's camera picture is shown (own: the camera runs).
bool has_visible_camera(const AppState& app, std::int64_t user);
// Whether this client wants the camera of a person of the presence list.
bool is_visible_camera(const StateModel& model, std::int64_t own, std::int64_t call_room,
                       const std::set<std::int64_t>& hidden, const ModelPresence& person);
// The cameras to ask for: the focused person kept, then the smallest ids,
// at most six, ascending.
std::vector<std::int64_t> choose_camera_subscriptions(std::vector<std::int64_t> candidates, std::int64_t focused);

// [actions]
// The profile editor for the own id, else the person's card.
void open_person_card(AppState& app, std::int64_t user);
void open_call_view(AppState& app);
void leave_call_view(AppState& app);
void update_camera_subscriptions(AppState& app);
void open_share_dialog(AppState& app);
void toggle_camera(AppState& app);
void stop_screen_share(AppState& app);
void toggle_tile_focus(AppState& app, int kind, std::int64_t user);
void ring_incoming_call(AppState& app, Json ring);
void send_decline_call(AppState& app);
// While the microphone test or a recording holds the microphone: the voice
// state request that shows the call the user muted and deafened, and the
// call's voice reopened once the microphone is free again (nothing outside a call).
Json held_microphone_voice_state(const AppState& app);
void resume_call_voice(AppState& app);
// Full screen on or off, told to the main window.
void set_call_full_screen(AppState& app, bool on);

