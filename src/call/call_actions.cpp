/*
 * Answers what a voice call shows (title, members, tiles, cameras) and carries out what the user
 * does with it. The look-ups only read the app state, while the actions change it and tell the
 * service. Opening or leaving the call view and changing the focused tile end in
 * update_camera_subscriptions, which works out the wanted cameras afresh and sends a request only
 * when the set differs from the one last asked for. An incoming call is rung and declined through
 * the dialog data and ringing_since.
 */
#include "call/call_actions.h"

#include <algorithm>

#include "base/json_access.h"
#include "call/stream_views.h"
#include "net/protocol.h"
#include "state/actions.h"
#include "state/decoder_choice.h"
#include "state/dialog_state.h"
#include "state/permissions.h"
#include "state/settings.h"
#include "state/texture_rules.h"

namespace {
// An unknown room counts as not being a voice room.
bool is_voice_room(const ModelRoom* room) { return room && room->voice; }

bool presence_shares(const AppState& app, std::int64_t user) {
  const ModelPresence* person = app.model.presence_of(user);
  return person && person->share;
}
}  // namespace

// [look-ups]

std::string call_title_for_room(const AppState& app) {
  const ModelRoom* room = app.model.room(app.call_room);
  if (!room) return {};
  const ModelSpace* space = app.model.space(room->space);
  // A positive `other` is used as a user id and gives that person's name, a negative one gives the
  // space's name. Zero, or an unknown space, leaves the room's own name.
  const std::int64_t other = space ? space->other : 0;
  if (other > 0) return shown_name(app, other);
  if (other < 0) return space->name;
  return room->name;
}

// The look is asked for in the current space, which need not be the call's space; an unknown
// person gives an empty name.
std::string shown_name(const AppState& app, std::int64_t user) {
  const ModelLook* look = app.model.look(user, app.current_space);
  return look ? look->name : std::string();
}

std::int64_t shown_color(const AppState& app, std::int64_t user) {
  const ModelLook* look = app.model.look(user, app.current_space);
  return look ? look->color : 0;
}

std::int64_t call_chat_room(const AppState& app) {
  if (app.call_room == 0) return 0;
  const ModelRoom* room = app.model.room(app.call_room);
  if (!room || room->space == 0) return 0;
  const ModelSpace* space = app.model.space(room->space);
  // With `other` at 0, or the space unknown, the call's room is its own chat. Otherwise the chat
  // is a separate room of the same space.
  if (!space || space->other == 0) return app.call_room;
  return app.model.first_room(room->space, false);
}

// The own user comes first and the others follow by rising id, so tiles keep their places between
// calls. With own id 7 and occupants 9, 3, 7, 9 the result is 7, 3, 9.
std::vector<std::int64_t> call_member_ids(const AppState& app) {
  std::vector<std::int64_t> ids;
  if (app.call_room != 0)
    for (std::size_t at : app.model.occupants_of(app.call_room)) ids.push_back(app.model.presence()[at].id);
  // Added even when the service does not list the own user yet; if it does, the duplicate goes
  // below.
  ids.push_back(app.own_uid);
  const std::int64_t own = app.own_uid;
  std::sort(ids.begin(), ids.end(), [own](std::int64_t a, std::int64_t b) {
    if ((a == own) != (b == own)) return a == own;
    return a < b;
  });
  // The service may list one person twice; a tile has one identity.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The own camera is judged by the local capture, not by what the service reports.
bool has_visible_camera(const AppState& app, std::int64_t user) {
  if (user == app.own_uid) return app.camera_capture != nullptr;
  const ModelPresence* person = app.model.presence_of(user);
  return person && person->camera && !app.hidden_cameras.contains(user);
}

std::vector<CallTile> build_call_tiles(const AppState& app, const std::vector<std::int64_t>& members) {
  std::vector<CallTile> tiles;
  // Screens come before people, and somebody who shares gets both tiles. The two hide options do
  // not apply to screens.
  for (std::int64_t id : members) {
    const bool shares = id == app.own_uid ? app.screen_capture != nullptr : presence_shares(app, id);
    if (shares) tiles.push_back({CALL_TILE_SCREEN, id});
  }
  for (std::int64_t id : members) {
    if (id == app.own_uid && app.hide_own_tile) continue;
    if (app.hide_without_video && !has_visible_camera(app, id)) continue;
    tiles.push_back({CALL_TILE_PERSON, id});
  }
  // When the hide options leave nothing at all, they are ignored, so the call never shows an empty
  // grid while it has members.
  if (tiles.empty())
    for (std::int64_t id : members) tiles.push_back({CALL_TILE_PERSON, id});
  return tiles;
}

bool is_visible_camera(const StateModel& model, std::int64_t own, std::int64_t call_room,
                       const std::set<std::int64_t>& hidden, const ModelPresence& person) {
  return person.id != own && person.voice == call_room && person.camera && !hidden.contains(person.id) &&
         !model.is_blocked(person.id);
}

std::vector<std::int64_t> choose_camera_subscriptions(std::vector<std::int64_t> candidates, std::int64_t focused) {
  // The focused person is sorted to the front only to survive the cut. With room for two,
  // candidates 5, 3, 9 and focus 9 become 9, 3, 5, then 9, 3, and at last 3, 9. A focused person
  // who is no candidate is not added.
  std::sort(candidates.begin(), candidates.end(), [focused](std::int64_t a, std::int64_t b) {
    if ((a == focused) != (b == focused)) return a == focused;
    return a < b;
  });
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  if (candidates.size() > MAX_CAMERA_SUBSCRIPTIONS) candidates.resize(MAX_CAMERA_SUBSCRIPTIONS);
  // Back to plain id order, so that moving the focus within the same set does not look like a
  // change to the caller's comparison.
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

// [actions]

void set_call_full_screen(AppState& app, bool on) {
  app.call_view_full = on;
  if (app.gui.set_full_screen) app.gui.set_full_screen(on);
}

void update_camera_subscriptions(AppState& app) {
  if (app.call_room == 0) return;
  // A focused screen gives no camera priority and counts as 0.
  const std::int64_t focused =
      app.call_focus && app.call_focus->tile_kind == CALL_TILE_PERSON ? app.call_focus->user : 0;
  // Stays empty while the call view is closed, so closing the view gives up every camera.
  std::vector<std::int64_t> candidates;
  if (app.call_view_open)
    for (const ModelPresence& person : app.model.presence())
      if (is_visible_camera(app.model, app.own_uid, app.call_room, app.hidden_cameras, person))
        candidates.push_back(person.id);
  std::vector<std::int64_t> chosen = choose_camera_subscriptions(std::move(candidates), focused);
  // An unchanged set sends nothing, but the decoders are still told below, because the focus may
  // have moved.
  if (chosen != app.camera_subscriptions) {
    drop_camera_textures_except(app.textures, chosen);
    // Kept as asked for only once the request is on its way; otherwise the
    // next change asks again.
    if (send_request(app, cameras_request(chosen))) app.camera_subscriptions = std::move(chosen);
  }
  // Only the cameras subscribed to are decoded.
  hand_cameras_to_decoders(app, focused);
}

void open_person_card(AppState& app, std::int64_t user) {
  // The cards still take the service's record of the person as their data.
  if (user == app.own_uid) open_dialog(app, "profile", find_by_id(app.server_state, "people", app.own_uid));
  else open_dialog(app, "user", space_profile(app, user, app.current_space));
}

void open_call_view(AppState& app) {
  if (app.call_room == 0) return;
  const ModelRoom* room = app.model.room(app.call_room);
  const std::optional<std::int64_t> space = room ? std::optional(room->space) : std::nullopt;
  if (!space || *space == 0) return;
  const std::int64_t chat = call_chat_room(app);
  // Remembers the room to return to, and must run before the space and the room change. Coming
  // from another space, the older value stays; leave_call_view checks that it belongs to the
  // space.
  if (*space == app.current_space && app.current_room > 0 && app.current_room != chat)
    app.previous_room = app.current_room;
  app.current_space = *space;
  // The setting applies only when the view opens; with the view already open, the present choice
  // is kept.
  if (!app.call_view_open) app.call_chat_shown = json_bool_or(app.settings, "call_chat", false);
  // Must be set before the subscriptions are updated, which collect no cameras for a closed view.
  app.call_view_open = true;
  if (chat != app.current_room) open_room(app, chat);
  update_camera_subscriptions(app);
}

void leave_call_view(AppState& app) {
  if (app.call_view_full) set_call_full_screen(app, false);
  app.call_view_open = false;
  // Another room is needed only when the current room is the call's own. If the chat is a separate
  // room, it simply stays open.
  if (app.call_room != 0 && app.current_room == app.call_room) {
    const ModelRoom* previous = app.model.room(app.previous_room);
    // The remembered room may be gone or belong to another space by now; then the space is opened
    // instead, as it is when that room is a voice room.
    if (app.previous_room != 0 && previous && previous->space == app.current_space) {
      if (!is_voice_room(previous)) open_room(app, app.previous_room);
      else open_space(app, app.current_space);
    } else {
      open_space(app, app.current_space);
    }
  }
  update_camera_subscriptions(app);
}

void open_share_dialog(AppState& app) {
  if (app.call_room == 0) return;
  // Checked before the dialog opens, so that the user learns of the refusal before choosing a
  // source.
  if (!has_room_permission(app, app.call_room, PERM_VIDEO)) {
    set_notice(app, "Демонстрация запрещена правами канала");
    return;
  }
  open_dialog(app, "share", Json{{"kind", 1}});
}

void toggle_camera(AppState& app) {
  if (app.call_room == 0) return;
  // Switching off takes effect at once, while switching on only opens the dialog where the camera
  // is chosen.
  if (app.camera_capture) {
    app.camera_capture.reset();
    app.textures.remove("self-camera");
    // The capture is released first, so the app state already shows the camera as off.
    send_voice_state(app, app.call_room);
    return;
  }
  if (!has_room_permission(app, app.call_room, PERM_VIDEO)) {
    set_notice(app, "Камера запрещена правами канала");
    return;
  }
  // The inset holds the camera device: a second opening of it would fail.
  if (app.screen_capture) {
    const std::optional<CaptureFlags> share = app.controls.share->capture_flags(*app.screen_capture);
    if (share && share->camera_inset) {
      set_notice(app, "Отключите камеру поверх показа перед включением отдельного видео.");
      return;
    }
  }
  // The loop after this preselects the first camera by its index in share_sources. Empty entries
  // are skipped, and without a camera "selected" is not written.
  open_dialog(app, "share", Json{{"kind", 2}, {"camera_only", true}});
  for (std::size_t i = 0; i < app.share_sources.size(); ++i)
    if (app.share_sources[i] && app.controls.share->share_source_kind(*app.share_sources[i]) == SHARE_SOURCE_CAMERA) {
      app.dialog_data["selected"] = static_cast<std::int64_t>(i);
      break;
    }
}

void stop_screen_share(AppState& app) {
  app.screen_capture.reset();
  app.share_viewers.clear();
  app.textures.remove("self-screen");
  // The own screen's tile goes away, so a focus on it must go too. The subscriptions need no
  // update, as a screen focus and no focus both count as 0 there.
  if (app.call_focus && *app.call_focus == CallFocus{CALL_TILE_SCREEN, app.own_uid}) app.call_focus.reset();
  if (app.call_room != 0) send_voice_state(app, app.call_room);
}

void toggle_tile_focus(AppState& app, int kind, std::int64_t user) {
  const CallFocus wanted{kind, user};
  // A focused screen that is no longer watched (its window was closed) shows
  // "Смотреть": a click on it watches again rather than leaving for the grid.
  const bool unwatched_screen =
      kind == CALL_TILE_SCREEN && user != app.own_uid && user != app.watched_user &&
      std::find(app.watched_extras.begin(), app.watched_extras.end(), user) == app.watched_extras.end();
  // A second click on the focused tile returns to the grid.
  if (app.call_focus && *app.call_focus == wanted && !unwatched_screen) {
    app.call_focus.reset();
  } else if (kind == CALL_TILE_PERSON) {
    app.call_focus = wanted;
  } else if (user != 0 && app.call_room != 0) {
    if (user != app.own_uid && user != app.watched_user) {
      auto extra = std::find(app.watched_extras.begin(), app.watched_extras.end(), user);
      // The newly watched person swaps places with the former one: watching 4 with extras 8, 9, a
      // click on 9 leaves 9 watched and extras 8, 4. Somebody not among the extras just replaces
      // the former one.
      if (extra != app.watched_extras.end()) *extra = app.watched_user;
      app.watched_user = user;
      // If nobody was watched, the swap has put a 0 among the extras.
      std::erase(app.watched_extras, 0);
      app.controls.call->watch_stream(app);
    }
    app.popped_out = false;
    open_call_view(app);
    app.call_focus = wanted;
    app.strip_hidden = false;
  }
  update_camera_subscriptions(app);
}

// Reports the user as muted and deafened whatever the app's own flags say; those flags stay as
// they are, so resume_call_voice can send the real state later.
Json held_microphone_voice_state(const AppState& app) {
  VoiceStateFlags flags = voice_state_flags(app, app.call_room);
  flags.mute = true;
  flags.deaf = true;
  return voice_state_request(app.call_room, flags);
}

void resume_call_voice(AppState& app) {
  if (app.call_room == 0) return;
  start_voice_session(app);
  send_voice_state(app, app.call_room);
}

void ring_incoming_call(AppState& app, Json ring) {
  const bool silenced =
      app.deafened || (json_bool_or(app.settings, "game_silent", false) && !app.detected_game.empty());
  const bool muted = app.muted || app.deafened ? true : json_bool_or(app.settings, "join_muted", false);
  // Setting a key on a string or a number would throw, so such data is replaced by an empty
  // object.
  if (!ring.is_object()) ring = Json::object();
  ring["muted"] = muted;
  // Releases the former ringtone before the new one starts; the assignment alone would let both
  // exist for a moment.
  app.ringtone.reset();
  app.ringtone = app.controls.audio->start_ringtone(app, silenced);
  // Marks the call as ringing; send_decline_call sends its request only while this is set.
  app.ringing_since = app.now();
  if (!silenced && app.gui.request_attention) app.gui.request_attention();
  open_dialog(app, "ring", std::move(ring));
}

void send_decline_call(AppState& app) {
  // Read before the reset, so that a second decline only closes the dialog and sends nothing.
  const bool was_ringing = app.ringing_since.has_value();
  app.ringing_since.reset();
  app.ringtone.reset();
  if (was_ringing) {
    // Refers into the dialog data, so the request is built before the dialog is closed. Without a
    // non-empty text in "call" nothing is sent.
    const Json& call = json_at(app.dialog_data, "call");
    if (call.is_string() && !call.get<std::string>().empty())
      send_request(app, decline_call_request(call.get<std::string>(), json_i64(app.dialog_data, "user"),
                                             json_i64(app.dialog_data, "room")));
  }
  close_dialog(app);
}
