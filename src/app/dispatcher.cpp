// The dispatcher of server messages and of the client's own events: one
// handler per "t", grouped as the reader meets them in a session; the table at
// the end says which side may send each.
//
// Sections: session and account, service data, message lists, voice and
// calls, sharing, dialog answers, images.
#include "app/dispatcher.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

#include "state/permissions.h"
#include "state/actions.h"
#include "media/embedded_images.h"
#include "state/controls.h"
#include "state/settings.h"
#include "state/dialog_state.h"
#include "base/base64.h"
#include "net/protocol.h"
#include "base/json_access.h"
#include "base/secret_wipe.h"
#include "ui/secret_fields.h"
#include "net/protocol.h"

namespace {
using Handler = void (*)(AppState&, Json&, std::int64_t room);

// The bounds match the table below: "art" has 3 characters and "screen_warning" has 14. A new type
// outside this range would be dropped by dispatch before the lookup, so the bounds must move with
// it.
constexpr std::size_t MIN_TYPE_LENGTH = 3;
constexpr std::size_t MAX_TYPE_LENGTH = 14;
// The value of the "availability" setting, kept within 0 to 3, at which on_ring ignores incoming
// calls.
constexpr std::int64_t AVAILABILITY_DO_NOT_DISTURB = 2;

// Without the callback the window counts as focused, so a message in the visible room is marked
// read and raises no notification.
bool window_focused(const AppState& app) { return app.gui.window_focused ? app.gui.window_focused() : true; }

// The state's array under `key`, or a shared empty one.
const Json& state_list(const AppState& app, std::string_view key) {
  static const Json empty = Json::array();
  const Json& list = json_at(app.server_state, key);
  return list.is_array() ? list : empty;
}

// The state's array under `key` for editing in place, or nothing.
Json* mutable_state_list(AppState& app, const char* key) {
  // The state is null between sign-in and the first "state" event, so callers must expect a null
  // pointer.
  if (!app.server_state.is_object()) return nullptr;
  auto it = app.server_state.find(key);
  return it != app.server_state.end() && it->is_array() ? &*it : nullptr;
}

bool exists_by_id(const Json& list, std::int64_t id) {
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(),
                     [&](const Json& item) { return item.is_object() && json_i64(item, "id") == id; });
}

// The pointer leads into app.presence and is valid only until the next "online" event replaces it.
// Null means that the user is not in the list.
const Json* presence_of(const AppState& app, std::int64_t user) {
  const Json& people = json_at(app.presence, "people");
  if (!people.is_array()) return nullptr;
  for (const Json& person : people)
    if (json_i64(person, "id") == user) return &person;
  return nullptr;
}

// Takes the first match in the state's order; voice is 0 for text rooms and 1 for voice rooms. 0
// means there is none.
std::int64_t first_room_of(const AppState& app, std::int64_t space, std::int64_t voice) {
  for (const Json& room : state_list(app, "rooms"))
    if (json_i64(room, "gid") == space && json_i64(room, "voice") == voice) return json_i64(room, "id");
  return 0;
}

void forget_sign_in_secrets(AppState& app) {
  wipe_secret(app.sign_in_code);
  wipe_secret(app.sign_in_password);
  wipe_secret(app.recovery_key_text);
  // The form's fields had the keyboard: the toolkit holds copies too.
  wipe_text_field_copies();
}

// ---- Session and account ----

void on_ready(AppState& app, Json& event, std::int64_t) {
  // The state is set back to null on purpose: on_state takes a null state as the first after
  // sign-in and then restores the saved place. The art requests are cleared too, so pictures can
  // be asked for again on the new connection.
  app.resuming_session = false;
  app.own_uid = json_i64(event, "uid");
  app.is_online = true;
  app.busy = false;
  app.code_field_shown = false;
  forget_sign_in_secrets(app);
  app.notice.reset();
  app.textures.art_requested.clear();
  app.textures.art_queue.clear();
  close_dialog(app);
  app.server_state = nullptr;
  app.model.rebuild(app.server_state);
}

void on_login(AppState& app, Json&, std::int64_t) {
  app.busy = false;
  app.resuming_session = false;
}

// A connection resumed while the user is already signed in does not raise the flag; only one
// without an account yet does.
void on_resuming(AppState& app, Json&, std::int64_t) { app.resuming_session = app.own_uid == 0; }

// Keeps the account, the state and the loaded messages on screen. Only what depends on the live
// connection goes: uploads, transfers and the call.
void on_offline(AppState& app, Json&, std::int64_t) {
  app.is_online = false;
  app.uploads.clear();
  app.transfers.clear();
  reset_call_state(app);
}

// Goes further than on_offline and returns to the signed-out state. With own_uid at 0, on_error
// and on_resuming treat the client as signed out again.
void on_reset(AppState& app, Json&, std::int64_t) {
  app.resuming_session = false;
  app.uploads.clear();
  app.transfers.clear();
  reset_call_state(app);
  app.is_online = false;
  app.busy = false;
  close_dialog(app);
  app.dialog_data = nullptr;
  app.own_uid = 0;
  app.current_space = 0;
  app.current_room = 0;
  forget_sign_in_secrets(app);
  app.server_state = nullptr;
  app.model.rebuild(app.server_state);
  app.room_messages.clear();
  app.drafts.clear();
  // Drops the downloaded and generated textures but keeps the embedded ones, which belong to no
  // account.
  app.textures.retain_only(std::set<std::string>(std::begin(EMBEDDED_TEXTURE_NAMES), std::end(EMBEDDED_TEXTURE_NAMES)));
  app.textures.animations.clear();
  app.textures.art_requested.clear();
  app.textures.art_queue.clear();
  if (!app.settings.is_object()) app.settings = Json::object();
  // Saved as 0 so that the first state of the next sign-in does not look for the previous
  // account's space.
  app.settings["space"] = 0;
  save_settings(app);
}

void on_pong(AppState& app, Json& event, std::int64_t) { app.last_pong_ms = json_i64(event, "ms"); }

void on_error(AppState& app, Json& event, std::int64_t) {
  // The failed request may have been the start of a call. Without these two lines a later "open"
  // or "voice" event could still start the call or switch on the camera.
  app.pending_dm_call.reset();
  app.video_call_room = 0;
  const Json& restore = json_at(event, "restore");
  std::int64_t restore_room = json_i64(restore, "room");
  std::string body = json_text(restore, "body");
  // The text of a rejected message goes back to its room's draft, provided the room still exists.
  // Anything typed there since then has priority, so only an empty draft is filled.
  if (restore_room > 0 && !body.empty() && exists_by_id(state_list(app, "rooms"), restore_room)) {
    std::string& draft = app.drafts[restore_room];
    if (draft.empty()) draft = std::move(body);
  }
  std::string message = json_text(event, "message");
  // While signed out, an error whose text contains this word reveals the code field. The check
  // depends on the wording of the message.
  if (app.own_uid == 0 && message.find("код") != std::string::npos) app.code_field_shown = true;
  set_notice(app, message);
}

void on_saved(AppState& app, Json&, std::int64_t) { set_notice(app, "Файл сохранён"); }

// Replaces just the "security" part of the state and wipes the codes and passwords typed for the
// step that the service has now answered. The three factor handlers call it first, before they
// open or close a dialog.
void store_security(AppState& app, const Json& event) {
  if (app.server_state.is_object()) app.server_state["security"] = json_at(event, "security");
  wipe_secret(app.sign_in_code);
  wipe_secret(app.recovery_key_text);
  wipe_secret(app.dialog_texts[0]);
  wipe_secret(app.dialog_texts[1]);
}

void on_factor_setup(AppState& app, Json& event, std::int64_t) {
  store_security(app, event);
  // Read before open_dialog, which takes the event by move and leaves nothing to read from it.
  std::string secret = json_text(event, "secret");
  std::string login = json_text(space_profile(app, app.own_uid, app.current_space), "login");
  // The dialog opens first: leaving an account dialog drops the "qr" texture.
  open_dialog(app, "factor_setup", std::move(event));
  auto qr = app.controls.desktop->totp_qr_image(secret, login);
  wipe_secret(secret);
  // The byte count must match the size exactly, four bytes per pixel, because the texture call
  // receives only a pointer and the dimensions. An image of 200 by 200 needs 160000 bytes.
  if (qr && qr->width > 0 && qr->height > 0 &&
      qr->rgba.size() == static_cast<std::size_t>(qr->width) * static_cast<std::size_t>(qr->height) * 4) {
    // Nearest-neighbour: every module stays a sharp square when scaled up.
    app.textures.put_pixelated("qr", qr->rgba.data(), qr->width, qr->height);
    // The pixels encode the secret just as the wiped string did, so they are zeroed once the
    // texture has been made.
    std::fill(qr->rgba.begin(), qr->rgba.end(), std::uint8_t{0});
  }
}

void on_factor_codes(AppState& app, Json& event, std::int64_t) {
  store_security(app, event);
  // The picture has served its purpose once the codes arrive, and it shows the secret.
  app.textures.remove("qr");
  open_dialog(app, "factor_codes", std::move(event));
}

void on_factor_off(AppState& app, Json& event, std::int64_t) {
  store_security(app, event);
  close_dialog(app);
  app.dialog_data = nullptr;
  set_notice(app, "Двухфакторный вход отключён");
}

// ---- Service data ----

void collect_image_keys(const AppState& app, std::set<std::string>& keys) {
  // Every state field that names a picture has to be listed below. on_state removes the textures
  // of keys not found here, so a forgotten field would lose its pictures with each new state.
  auto take = [&](std::string_view list, std::initializer_list<const char*> fields) {
    for (const Json& item : state_list(app, list))
      for (const char* field : fields)
        if (auto value = json_str(item, field); !value.empty()) keys.emplace(value);
  };
  take("people", {"avatar", "banner"});
  take("profiles", {"avatar", "banner"});
  take("spaces", {"icon"});
  take("emotes", {"image"});
}

void on_state(AppState& app, Json& event, std::int64_t) {
  // Noted before the state is replaced; it separates the first state after sign-in from later
  // updates.
  const bool had_state = !app.server_state.is_null();
  app.server_state = std::move(event);
  app.model.rebuild(app.server_state);

  std::set<std::string> referenced;
  collect_image_keys(app, referenced);
  // The names are gathered first and removed afterwards, since removing a texture while looping
  // over the same container would break the iteration. Names shorter than ART_KEY_LENGTH are left
  // alone.
  std::vector<std::string> stale;
  for (const auto& [name, texture] : app.textures.textures)
    if (name.size() >= ART_KEY_LENGTH && !referenced.count(name)) stale.push_back(name);
  for (const auto& name : stale) app.textures.remove(name);
  std::erase_if(app.textures.animations, [&](const auto& entry) { return !referenced.count(entry.first); });
  // A request for a picture nobody refers to any more is forgotten, so on_art will refuse its late
  // answer.
  std::erase_if(app.textures.art_requested,
                [&](const std::string& key) { return key.size() == ART_KEY_LENGTH && !referenced.count(key); });

  const Json& spaces = state_list(app, "spaces");
  const Json& rooms = state_list(app, "rooms");
  if (!had_state) {
    std::int64_t space = json_i64(app.settings, "space");
    std::int64_t room = json_i64(app.settings, "room");
    const Json& room_record = find_by_id(app.server_state, "rooms", room);
    // The saved place is restored only if both still exist and the room belongs to the space.
    // Saved space 5 with room 12 whose gid is 7 opens space 0 instead.
    if (space > 0 && room > 0 && exists_by_id(spaces, space) && room_record.is_object() &&
        json_i64(room_record, "gid") == space) {
      app.current_space = space;
      open_room(app, room);
    } else {
      open_space(app, 0);
    }
    return;
  }
  if (app.current_space > 0 && !exists_by_id(spaces, app.current_space)) {
    open_space(app, 0);
    return;
  }
  // The room was removed or is no longer visible to the user, while its space remains. The dialog
  // may concern that room, so it closes before the space is opened again.
  if (app.current_room > 0 && !exists_by_id(rooms, app.current_room)) {
    close_dialog(app);
    open_space(app, app.current_space);
    return;
  }
  // A space that had no text room when it was opened has one now; opening it again lets it be
  // chosen.
  if (app.current_room == 0 && app.current_space > 0 && first_room_of(app, app.current_space, 0) != 0)
    open_space(app, app.current_space);
}

// Keeps the watched streams in line with who still shares. Watching 4 with extras 7 and 9, when 4
// stops, makes 7 the main stream and leaves 9 as the extra. With no extras left, watching stops
// altogether.
void follow_watched_streams(AppState& app) {
  std::vector<std::int64_t> sharers = collect_room_sharers(app);
  auto shares = [&](std::int64_t id) { return std::find(sharers.begin(), sharers.end(), id) != sharers.end(); };
  const std::size_t extras_before = app.watched_extras.size();
  std::erase_if(app.watched_extras, [&](std::int64_t id) { return !shares(id); });
  if (!shares(app.watched_user)) {
    if (app.watched_extras.empty()) {
      stop_watching(app);
      return;
    }
    app.watched_user = app.watched_extras.front();
    app.watched_extras.erase(app.watched_extras.begin());
  }
  // Promoting an extra also shortens the list, so comparing sizes detects both a lost extra and a
  // changed main stream. Without a change no new request is sent.
  if (app.watched_extras.size() != extras_before) app.controls.call->watch_stream(app);
  const Json* watched = presence_of(app, app.watched_user);
  // A paused stream loses its texture, so the last frame does not stay on screen, and the engine
  // is told to follow nobody. The branch below sets the user again on the first "online" event
  // after the pause.
  if (watched && json_bool_or(*watched, "paused", false)) {
    app.textures.remove("screen");
    if (app.voice_engine) set_watched_stream(*app.voice_engine, 0);
    app.watched_fps = WatchedFps{};
  } else if (app.voice_engine) {
    set_watched_stream(*app.voice_engine, app.watched_user);
  }
  for (std::int64_t extra : app.watched_extras) {
    const Json* entry = presence_of(app, extra);
    if (entry && json_bool_or(*entry, "paused", false)) app.textures.remove("stream-" + std::to_string(extra));
  }
}

void on_online(AppState& app, Json& event, std::int64_t) {
  app.presence = std::move(event);
  app.model.apply_presence(app.presence);
  // The callee has joined our room, so the outgoing ring is answered and ends.
  if (app.outgoing_ring) {
    const Json* callee = presence_of(app, app.outgoing_ring->callee);
    if (callee && json_i64(*callee, "voice") == app.call_room) app.outgoing_ring.reset();
  }
  if (app.call_room != 0 && app.voice_engine) {
    // Receivers of people who have left the room are dropped from the engine.
    std::unordered_set<std::int64_t> in_room;
    collect_voice_member_ids(json_at(app.presence, "people"), app.call_room, in_room);
    retain_receivers(*app.voice_engine, std::set<std::int64_t>(in_room.begin(), in_room.end()));
  }
  // The incoming call is over once the caller is no longer in the room they rang from. A caller
  // missing from the list counts as being in room 0.
  if (app.dialog_kind == "ring") {
    const Json* caller = presence_of(app, json_i64(app.dialog_data, "user"));
    std::int64_t caller_voice = caller ? json_i64(*caller, "voice") : 0;
    if (caller_voice != json_i64(app.dialog_data, "room")) close_dialog(app);
  }
  if (app.watched_user != 0) follow_watched_streams(app);
  app.controls.call->update_camera_subscriptions(app);
}

void on_calendar(AppState& app, Json& event, std::int64_t) {
  if (!app.server_state.is_object()) return;
  // Only this part of the state and the model changes, without a full rebuild.
  app.server_state["calendar"] = json_at(event, "list");
  app.model.apply_calendar(app.server_state["calendar"]);
}

// ---- Message lists ----

bool is_open_room(const AppState& app, std::int64_t room) { return room != 0 && room == app.current_room; }

// The record is taken out of the event, never copied.
Json take_key(Json& event, const char* key) {
  // A missing key gives null, which on_post takes to mean that the message was deleted.
  auto it = event.find(key);
  return it == event.end() ? Json() : std::move(*it);
}

// One event type covers three cases: a null post is a deletion, a post with "new" set is a fresh
// message, and any other is a change to an existing one. The unread and notification work comes
// first because it also concerns rooms that are not open, and because the post is moved into the
// list later.
void on_post(AppState& app, Json& event, std::int64_t room) {
  Json post = take_key(event, "post");
  const std::int64_t id = json_i64(event, "id");
  const std::int64_t author = json_i64(post, "uid");
  const bool is_new = json_bool_or(event, "new", false);

  if (is_new && author != app.own_uid) {
    // Written to both the raw state and the model so that the two agree on the room's latest
    // message.
    if (Json* rooms = mutable_state_list(app, "rooms"))
      for (Json& record : *rooms)
        if (record.is_object() && json_i64(record, "id") == room) record["latest"] = id;
    app.model.set_room_latest(room, id);
    // The message counts as read only if the user can see it: its room is open, the chat is not
    // hidden by the call view, the list is the plain history and the window has focus. In any
    // other case the desktop is notified.
    if (is_open_room(app, room) && (!app.call_view_open || app.call_chat_shown) && app.list_kind.empty() &&
        window_focused(app))
      mark_room_read(app);
    else app.controls.desktop->notify_incoming_message(app, post, room);
  }
  if (!is_open_room(app, room)) return;

  app.typing_seen.erase(author);
  // The first message of the open thread was deleted, so there is no thread left to show and the
  // room is opened again.
  if (app.thread_root != 0 && id == app.thread_root && post.is_null()) {
    open_room(app, app.current_room);
    return;
  }
  auto& list = app.room_messages;
  auto found = std::find_if(list.begin(), list.end(), [&](const Json& m) { return json_i64(m, "id") == id; });
  if (found != list.end()) {
    // A change replaces the message in its place. In the list of pins a message that is no longer
    // pinned is removed, just like a deleted one.
    if (!post.is_null() && (app.list_kind != "pins" || json_i64(post, "pin") != 0)) *found = std::move(post);
    else list.erase(found);
    return;
  }
  // A change to a message that is not loaded is ignored; adding it would put an old message at the
  // end of the list.
  if (post.is_null() || !is_new) return;
  const std::int64_t reply = json_i64(post, "reply");
  const bool forum = json_i64(find_by_id(app.server_state, "rooms", room), "forum") != 0;
  // Replies in a forum belong only in their thread. A reply to post 40 is left out while the
  // forum's history is shown, and is added when thread 40 is open. list_kind is not empty inside a
  // thread, so the history rule does not apply there.
  const bool into_history = app.list_kind.empty() && (!forum || reply == 0);
  const bool into_thread = app.thread_root != 0 && reply == app.thread_root;
  if (!into_history && !into_thread) return;
  list.push_back(std::move(post));
  if (author == app.own_uid) app.scroll_to_end = true;
}

// Serves five types: history, thread, pins, search and locate. list_kind keeps the type, with the
// plain history stored as an empty string, which is what on_post tests for.
void on_message_list(AppState& app, Json& event, std::int64_t room) {
  if (!is_open_room(app, room)) return;
  const std::string type = json_text(event, "t");
  Json& list = event["list"];
  if (!list.is_array()) list = Json::array();
  app.thread_root = type == "thread" ? json_i64(event, "id") : 0;
  // A full page suggests that there are older messages; a shorter one means the beginning was
  // reached. The other types are never paged.
  app.more_history = list.size() == HISTORY_PAGE_SIZE && (type == "thread" || type == "history");
  app.list_kind = type == "history" ? std::string() : type;
  // Without "before" the page replaces the list and the view goes to the end. Otherwise it holds
  // older messages, which go in front while the scroll request stays unset.
  if (json_i64(event, "before") < 1) {
    app.room_messages.assign(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    app.scroll_to_end = true;
  } else {
    app.room_messages.insert(app.room_messages.begin(), std::make_move_iterator(list.begin()),
                             std::make_move_iterator(list.end()));
  }
}

void on_found(AppState& app, Json& event, std::int64_t room) {
  if (app.dialog_kind != "find" || !is_open_room(app, room) || !app.dialog_data.is_object()) return;
  // The answer must match the scope and the text last requested. Results of a search the user has
  // since changed are dropped.
  if (json_bool_or(event, "all", false) != json_bool_or(app.dialog_data, "all", false)) return;
  if (json_str(event, "query") != json_str(app.dialog_data, "request")) return;
  Json& list = event["list"];
  if (!list.is_array()) list = Json::array();
  const std::int64_t before = json_i64(event, "before");
  const Json& shown = json_at(app.dialog_data, "list");
  // Read before the list is moved away.
  const bool more = list.size() == SEARCH_PAGE_SIZE;
  if (before == 0) {
    app.dialog_data["list"] = std::move(list);
  } else if (shown.is_array() && !shown.empty() && json_i64(shown.back(), "id") == before) {
    Json& target = app.dialog_data["list"];
    for (Json& item : list) target.push_back(std::move(item));
  } else {
    return;
  }
  app.dialog_data["more"] = more;
}

void on_typing(AppState& app, Json& event, std::int64_t room) {
  std::int64_t user = json_i64(event, "user");
  if (is_open_room(app, room) && user != app.own_uid) app.typing_seen[user] = app.now();
}

void on_upload_note(AppState& app, Json& event, std::int64_t room) {
  // The file is already uploaded when this client event comes; only now is the message that refers
  // to it requested.
  send_request(app, send_voice_note_message(room, json_text(event, "file"), json_i64(event, "reply")));
}

// ---- Voice and calls ----

void on_voice(AppState& app, Json& event, std::int64_t room) {
  if (room == 0) {
    reset_call_state(app);
    return;
  }
  // A missing field reads as 255 and not 0, so an event without it does not look like one that
  // withdraws every permission.
  const std::int64_t perms = json_i64_or(event, "perms", 255);
  if (json_bool_or(event, "server_deaf", false)) {
    app.deafened = true;
    apply_voice_settings(app.voice_engine, app.settings, true, true);
  }
  // Losing the right to speak mutes the user, but getting it back does not unmute: the last part
  // of this handler only shows a notice.
  if ((perms & PERM_SPEAK) == 0) {
    app.muted = true;
    apply_voice_settings(app.voice_engine, app.settings, true, app.deafened);
  }
  if ((perms & PERM_VIDEO) == 0) {
    app.camera_capture.reset();
    app.screen_capture.reset();
  }
  // Entering another room clears the old call first and only then sets the new room, since the
  // reset would otherwise undo it.
  if (room != app.call_room) {
    reset_call_state(app);
    app.call_room = room;
    start_voice_session(app);
    // Tested again after the start: the timer, the call view and the camera follow only if a call
    // is still set.
    if (app.call_room > 0) {
      app.call_started = app.now();
      app.controls.call->open_call_view(app);
      if (room == app.video_call_room) app.controls.call->toggle_camera(app);
    }
    // Cleared whether or not this was the room of the requested video call, so the wish cannot
    // switch on the camera in a later call.
    app.video_call_room = 0;
    return;
  }
  // Still the same room, and the user may speak but is muted. In a stage room this tells a
  // listener who is neither presenter nor moderator that they were given the floor.
  if ((perms & PERM_SPEAK) != 0 && app.muted) {
    const Json& record = find_by_id(app.server_state, "rooms", room);
    const Json* own = presence_of(app, app.own_uid);
    const bool presenter = own && json_bool_or(*own, "presenter", false);
    if (json_i64(record, "stage") == 1 && !presenter && !has_room_permission(app, room, PERM_MODERATE_VOICE))
      set_notice(app, "Вам дали слово. Включите микрофон, когда будете готовы.");
  }
}

void on_left(AppState& app, Json&, std::int64_t) { reset_call_state(app); }

void on_ring(AppState& app, Json& event, std::int64_t) {
  // A ring never interrupts: it is ignored during a call and while any dialog is open, as is one
  // from a blocked user below.
  if (app.call_room != 0 || !app.dialog_kind.empty()) return;
  if (json_i64_clamped(app.settings, "availability", 0, 0, 3) == AVAILABILITY_DO_NOT_DISTURB) return;
  const std::int64_t caller = json_i64(event, "user");
  const Json& blocked = json_at(app.server_state, "blocked");
  if (blocked.is_array() &&
      std::any_of(blocked.begin(), blocked.end(), [&](const Json& id) { return json_as_i64(id) == caller; }))
    return;
  app.controls.call->ring_incoming_call(app, event);
}

void on_ringing(AppState& app, Json& event, std::int64_t room) {
  if (room == 0 || room != app.call_room) return;
  app.outgoing_ring = OutgoingRing{json_text(event, "call"), json_i64(event, "user"), app.now()};
}

void on_call_declined(AppState& app, Json& event, std::int64_t room) {
  if (room == 0 || room != app.call_room || !app.outgoing_ring) return;
  // Both the call and the person must match, so a late refusal of an earlier ring cannot end the
  // present call.
  if (json_str(event, "call") != app.outgoing_ring->call_id || json_i64(event, "user") != app.outgoing_ring->callee)
    return;
  reset_call_state(app);
  send_voice_state(app, 0);
  set_notice(app, "Звонок отклонён");
}

void on_call_reaction(AppState& app, Json& event, std::int64_t room) {
  if (room <= 0 || room != app.call_room) return;
  // One entry per user: a newer reaction replaces the older one and restarts its time.
  app.call_reactions[json_i64(event, "user")] = CallReaction{json_text(event, "emoji"), app.now()};
}

void on_open(AppState& app, Json& event, std::int64_t) {
  close_dialog(app);
  // Taken out at once, so the pending call is used up by this event even if one of the checks
  // below turns it down.
  std::optional<PendingDmCall> pending = std::exchange(app.pending_dm_call, std::nullopt);
  const std::int64_t space = json_i64(event, "space");
  open_space(app, space);
  if (!pending) return;
  const Json& record = find_by_id(app.server_state, "spaces", space);
  // The opened space must be the dialogue with the person the user wanted to call. An id of 0
  // matches nobody, so a missing "other" cannot pass.
  if (json_i64(record, "other") != pending->other || pending->other == 0) return;
  // If the answer took too long the space still opens, but no call starts unexpectedly.
  if (whole_seconds_since(app, pending->at) > PENDING_CALL_SECONDS) return;
  if (std::int64_t voice_room = first_room_of(app, space, 1)) join_voice_room(app, voice_room);
}

void on_sound(AppState& app, Json& event, std::int64_t) { app.controls.audio->play_received_sound(app, event); }

void on_hotkey(AppState& app, Json& event, std::int64_t) {
  // A negative id is raised to 0.
  app.controls.desktop->handle_hotkey(app, std::max<std::int64_t>(json_i64(event, "id"), 0));
}

// ---- Sharing ----

std::int64_t session_id(const AppState& app, const std::shared_ptr<CaptureSession>& session) {
  // Returns 0 both without a session and when the session gives no flags.
  if (!session) return 0;
  auto flags = app.controls.share->capture_flags(*session);
  return flags ? flags->session_id : 0;
}

void on_viewers(AppState& app, Json& event, std::int64_t) {
  app.share_viewers.clear();
  const Json& users = json_at(event, "users");
  if (users.is_array())
    for (const Json& user : users)
      if (auto id = json_as_i64(user)) app.share_viewers.push_back(*id);
  // A key frame is requested when set_has_viewers returns true, because a decoder that joins a
  // running stream needs one before it can show a picture.
  if (app.screen_capture && app.controls.share->set_has_viewers(*app.screen_capture, !app.share_viewers.empty()))
    app.controls.share->request_key_frame(*app.screen_capture);
}

void on_camera_viewers(AppState& app, Json& event, std::int64_t) {
  if (app.camera_capture && app.controls.share->set_has_viewers(*app.camera_capture, json_i64(event, "count") > 0))
    app.controls.share->request_key_frame(*app.camera_capture);
}

// Asks both captures, as the event does not say which is meant; on_camera_key concerns the camera
// alone.
void on_video_key(AppState& app, Json&, std::int64_t) {
  if (app.camera_capture) app.controls.share->request_key_frame(*app.camera_capture);
  if (app.screen_capture) app.controls.share->request_key_frame(*app.screen_capture);
}

void on_camera_key(AppState& app, Json&, std::int64_t) {
  if (app.camera_capture) app.controls.share->request_key_frame(*app.camera_capture);
}

void on_video_pressure(AppState& app, Json&, std::int64_t) {
  if (app.camera_capture) app.controls.share->set_pressure(*app.camera_capture);
  if (app.screen_capture) app.controls.share->set_pressure(*app.screen_capture);
}

void share_warning(AppState& app, const Json& event, bool ends) {
  const std::int64_t id = json_i64(event, "id");
  // The id ties the message to one session. A late message from a share that was since replaced
  // must not stop the new one or show its text.
  if (!app.screen_capture || session_id(app, app.screen_capture) != id) return;
  if (ends) {
    app.screen_capture.reset();
    // Sent after the capture is gone, so the state is reported without it.
    send_voice_state(app, app.call_room);
  }
  set_notice(app, json_str(event, "message"));
}

// Compares the id with the camera first, then the preview, and leaves the rest to share_warning.
// The end of a preview sends no voice state, while that of the camera or the share does.
void on_screen_end(AppState& app, Json& event, std::int64_t) {
  const std::int64_t id = json_i64(event, "id");
  if (app.camera_capture && session_id(app, app.camera_capture) == id) {
    app.camera_capture.reset();
    app.textures.remove("self-camera");
    send_voice_state(app, app.call_room);
    set_notice(app, json_str(event, "message"));
  } else if (app.capture_preview && session_id(app, app.capture_preview) == id) {
    app.capture_preview.reset();
    app.textures.remove("preview-frame");
    set_notice(app, json_str(event, "message"));
  } else {
    share_warning(app, event, true);
  }
}

void on_screen_warning(AppState& app, Json& event, std::int64_t) { share_warning(app, event, false); }

// ---- Dialog answers ----

void on_space_report(AppState& app, Json& event, std::int64_t) {
  if (json_i64(event, "space") != app.current_space) return;
  // The type is also the dialog's kind, and it is copied before the event moves into the dialog as
  // its data. A report about a space the user has left in the meantime was dropped above.
  std::string kind = json_text(event, "t");
  open_dialog(app, kind, std::move(event));
}

void on_report(AppState& app, Json& event, std::int64_t) {
  std::string kind = json_text(event, "t");
  open_dialog(app, kind, std::move(event));
}

// An answer may come after the dialog was closed or the user moved to another space; it must not
// write into the data of whatever is open then.
bool invite_dialog_for(const AppState& app, const Json& event) {
  return app.dialog_kind == "invite" && json_i64(event, "space") == app.current_space;
}

void on_invitations(AppState& app, Json& event, std::int64_t) {
  if (!invite_dialog_for(app, event)) return;
  if (!app.dialog_data.is_object()) app.dialog_data = Json::object();
  app.dialog_data["invitations"] = json_at(event, "list");
}

void on_invite_created(AppState& app, Json& event, std::int64_t) {
  if (!invite_dialog_for(app, event)) return;
  if (!app.dialog_data.is_object()) app.dialog_data = Json::object();
  app.dialog_data["created"] = json_at(event, "code");
}

void on_saved_post(AppState& app, Json&, std::int64_t) { set_notice(app, "Сохранено в закладках"); }
void on_button_sent(AppState& app, Json&, std::int64_t) { set_notice(app, "Событие отправлено боту"); }

// ---- Images ----

void on_art(AppState& app, Json& event, std::int64_t) {
  const std::string key = json_text(event, "key");
  // Only a picture we asked for: the service must not replace the logo, the
  // QR code or a pasted picture by naming them.
  if (key.size() != ART_KEY_LENGTH || !app.textures.art_requested.count(key)) return;
  // Data that does not decode is ignored and loads no texture.
  if (auto bytes = decode_base64(json_str(event, "data"))) load_texture_bytes(app, key, *bytes);
}

// Who may send each type: the service, the client itself, or both. A type
// the other side sends is ignored like an unknown one.
enum Origin : unsigned { FROM_SERVICE = 1, FROM_CLIENT = 2, FROM_EITHER = FROM_SERVICE | FROM_CLIENT };

struct Entry {
  Handler handler;
  Origin origin;
};

// The keys are views of string literals, which live as long as the program, so a lookup with the
// view taken from the event needs no copy. "error" is the one type open to both sides.
const std::unordered_map<std::string_view, Entry>& handlers() {
  static const std::unordered_map<std::string_view, Entry> table = {
      {"ready", {on_ready, FROM_SERVICE}},
      {"login", {on_login, FROM_CLIENT}},
      {"resuming", {on_resuming, FROM_CLIENT}},
      {"offline", {on_offline, FROM_CLIENT}},
      {"reset", {on_reset, FROM_CLIENT}},
      {"pong", {on_pong, FROM_SERVICE}},
      {"error", {on_error, FROM_EITHER}},
      {"saved", {on_saved, FROM_CLIENT}},
      {"factor_setup", {on_factor_setup, FROM_SERVICE}},
      {"factor_codes", {on_factor_codes, FROM_SERVICE}},
      {"factor_off", {on_factor_off, FROM_SERVICE}},
      {"state", {on_state, FROM_SERVICE}},
      {"online", {on_online, FROM_SERVICE}},
      {"calendar", {on_calendar, FROM_SERVICE}},
      {"post", {on_post, FROM_SERVICE}},
      {"history", {on_message_list, FROM_SERVICE}},
      {"thread", {on_message_list, FROM_SERVICE}},
      {"pins", {on_message_list, FROM_SERVICE}},
      {"search", {on_message_list, FROM_SERVICE}},
      {"locate", {on_message_list, FROM_SERVICE}},
      {"found", {on_found, FROM_SERVICE}},
      {"typing", {on_typing, FROM_SERVICE}},
      {"upload_note", {on_upload_note, FROM_CLIENT}},
      {"voice", {on_voice, FROM_SERVICE}},
      {"left", {on_left, FROM_SERVICE}},
      {"ring", {on_ring, FROM_SERVICE}},
      {"ringing", {on_ringing, FROM_SERVICE}},
      {"call_declined", {on_call_declined, FROM_SERVICE}},
      {"call_reaction", {on_call_reaction, FROM_SERVICE}},
      {"open", {on_open, FROM_SERVICE}},
      {"sound", {on_sound, FROM_SERVICE}},
      {"hotkey", {on_hotkey, FROM_CLIENT}},
      {"viewers", {on_viewers, FROM_SERVICE}},
      {"camera_viewers", {on_camera_viewers, FROM_SERVICE}},
      {"video_key", {on_video_key, FROM_SERVICE}},
      {"camera_key", {on_camera_key, FROM_SERVICE}},
      {"video_pressure", {on_video_pressure, FROM_CLIENT}},
      {"screen_end", {on_screen_end, FROM_CLIENT}},
      {"screen_warning", {on_screen_warning, FROM_CLIENT}},
      {"audit", {on_space_report, FROM_SERVICE}},
      {"effective", {on_space_report, FROM_SERVICE}},
      {"bot_key", {on_report, FROM_SERVICE}},
      {"saved_posts", {on_report, FROM_SERVICE}},
      {"invitations", {on_invitations, FROM_SERVICE}},
      {"invite_created", {on_invite_created, FROM_SERVICE}},
      {"saved_post", {on_saved_post, FROM_SERVICE}},
      {"button_sent", {on_button_sent, FROM_SERVICE}},
      {"art", {on_art, FROM_SERVICE}},
  };
  return table;
}

// The side is given by the entry point and not by the message. A "reset" from the service
// therefore finds its row but is ignored, because only the client may send it.
void dispatch(AppState& app, Json& event, Origin from) {
  if (!event.is_object()) return;
  const std::string_view type = json_str(event, "t");
  if (type.size() < MIN_TYPE_LENGTH || type.size() > MAX_TYPE_LENGTH) return;
  auto it = handlers().find(type);
  if (it == handlers().end() || (it->second.origin & from) == 0) return;
  // Read before the handler runs, since a handler may move the event away.
  const std::int64_t room = json_i64(event, "room");
  try {
    it->second.handler(app, event, room);
  } catch (...) {
    // A value of an unexpected shape deep inside a record: the event is
    // dropped like any other malformed one.
    ++app.handler_faults;
  }
  // A dialog closed or replaced by this event leaves its secrets behind.
  sync_dialog_kind(app);
}
}  // namespace

std::size_t dispatcher_faults(const AppState& app) { return app.handler_faults; }

// Takes the event by value so that the handlers can move parts of it into the state instead of
// copying them.
void handle_server_event(AppState& app, Json event) { dispatch(app, event, FROM_SERVICE); }

void handle_local_event(AppState& app, Json event) { dispatch(app, event, FROM_CLIENT); }
