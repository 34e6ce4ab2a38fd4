/*
 * Changes the client's AppState for room, call and picture actions and queues the matching
 * requests to the server. Opening a space picks a room and opens it, which drops what belonged to
 * the previous room, saves the choice and asks for history. Call actions change the local state,
 * pass it to the voice engine and report it; reset_call_state is the common way out of a call.
 * Pictures are looked up in the texture cache first, then requested by key or decoded, in place or
 * by the picture decoder, and a decoded one enters the cache through apply_decoded_picture.
 */
#include "state/actions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "state/decoder_choice.h"
#include "state/permissions.h"
#include "state/texture_rules.h"
#include "state/settings.h"
#include "media/animation.h"
#include "media/image_decode.h"
#include "state/picture_decoder.h"
#include "net/protocol.h"
#include "net/transfer.h"
#include "base/base64.h"
#include "base/json_access.h"

namespace {

// Tells a key the server is asked for from a name that is itself a base64 picture: the exact
// length and a leading 'a' decide.
bool is_art_key(std::string_view name) { return name.size() == ART_KEY_LENGTH && name.front() == 'a'; }

void close_call_view(AppState& app) {
  if (app.call_view_full) app.controls.call->leave_full_screen(app);
  app.call_view_open = false;
  app.call_view_full = false;
  // Runs after the flags are down, so the subscriptions are worked out for a closed view.
  app.controls.call->update_camera_subscriptions(app);
}

std::int64_t voice_room_of_call(const AppState& app) {
  return app.controls.call->voice_room_of_call(app);
}

bool queue_json(AppState& app, Json request) {
  return try_send_command(app.requests, NetCommand(std::move(request))) == SendError::none;
}
}  // namespace

std::int64_t whole_seconds_since(const AppState& app, Instant since) {
  // The cast drops fractions, so 2.9 s gives 2; a `since` that lies 5 s ahead gives -5, which is
  // raised to 0.
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(app.now() - since).count();
  return std::max<std::int64_t>(elapsed, 0);
}

void set_notice(AppState& app, std::string_view text) {
  app.notice = Notice{std::string(text), app.now()};
  app.busy = false;
}

bool send_request(AppState& app, Json request) {
  if (queue_json(app, std::move(request))) return true;
  post_ui_error(app.events, QUEUE_FULL_TEXT);
  return false;
}

// Unlike send_request this shows no error, so the caller has to look at the result to learn that
// the request was refused.
bool try_queue_request(AppState& app, Json request) { return queue_json(app, std::move(request)); }

// Updates the local copies at once instead of waiting for the server: a room with seen 100 and
// latest 120 gets seen 120. The model and the request are handled even when the room is not in the
// list.
void mark_room_read(AppState& app) {
  if (app.server_state.is_object())
    if (auto rooms = app.server_state.find("rooms"); rooms != app.server_state.end() && rooms->is_array())
      for (auto& room : *rooms)
        if (room.is_object() && json_i64(room, "id") == app.current_room) room["seen"] = json_at(room, "latest");
  app.model.mark_room_read(app.current_room);
  send_request(app, read_request(app.current_room));
}

void open_space(AppState& app, std::int64_t space) {
  if (app.call_view_open) close_call_view(app);
  app.current_space = space;
  // Stays 0 when the space has no text room; open_room then clears the view without asking for
  // history.
  std::int64_t first_text_room = 0;
  const auto& rooms = json_at(app.server_state, "rooms");
  if (rooms.is_array())
    for (const auto& room : rooms)
      if (json_i64(room, "gid") == space && json_i64(room, "voice") == 0) {
        first_text_room = json_i64(room, "id");
        break;
      }
  open_room(app, first_text_room);
}

void open_room(AppState& app, std::int64_t room) {
  // Opening the text side of the call's own voice room keeps the call view; any other room closes
  // it.
  if (app.call_view_open && room != voice_room_of_call(app)) close_call_view(app);
  app.controls.audio->stop_clip_playback(app);
  app.sound_output.reset();

  // The names are gathered first because erasing from the map inside the loop would invalidate its
  // iterator.
  std::vector<std::string> downloaded;
  for (const auto& [name, texture] : app.textures.textures)
    if (name.size() == MEDIA_ID_LENGTH) downloaded.push_back(name);
  for (const auto& name : downloaded) app.textures.remove(name);
  drop_40_char_entries(app.textures);

  app.current_room = room;
  app.thread_root = 0;
  app.room_messages.clear();
  app.typing_seen.clear();
  app.list_kind.clear();
  app.reply_target = nullptr;
  app.edit_id = 0;
  app.more_history = false;

  if (!app.settings.is_object()) app.settings = Json::object();
  app.settings["space"] = app.current_space;
  app.settings["room"] = room;
  save_settings(app);
  // Room 0 means no room is open. The choice is already saved by now, so an empty selection is
  // remembered too.
  if (room == 0) return;
  send_request(app, history_request(room));
  // Behind an open call view the messages are unseen unless the chat is shown, so the room then
  // stays unread.
  if (!app.call_view_open || app.call_chat_shown) mark_room_read(app);
}

void join_voice_room(AppState& app, std::int64_t room) {
  if (!has_room_permission(app, room, PERM_CONNECT)) {
    set_notice(app, "Подключение к этому каналу запрещено");
    return;
  }
  if (room == app.call_room) {
    app.controls.call->open_call_view(app);
    return;
  }
  // Moving between calls ends the old one first: local state is reset, room 0 is reported, and the
  // join goes out last. The reset has set call_room to 0, and it is not set to the new room here.
  if (app.call_room != 0) {
    reset_call_state(app);
    send_voice_state(app, 0);
  }
  // The setting can only mute. With it off, a mute chosen earlier carries over into the new call.
  if (json_bool_or(app.settings, "join_muted", false)) app.muted = true;
  send_request(app, join_voice_request(room, app.muted, app.deafened, room == app.video_call_room));
}

VoiceStateFlags voice_state_flags(const AppState& app, std::int64_t room) {
  VoiceStateFlags flags;
  flags.mute = app.muted;
  flags.deaf = app.deafened;
  // Camera and share count only for the call's room: reporting room 0 during a call in room 7
  // gives false for both, even while the captures still run.
  bool own_call = room == app.call_room;
  flags.camera = app.camera_capture && own_call;
  flags.share = app.screen_capture && own_call;
  if (app.screen_capture)
    if (auto share = app.controls.share->capture_flags(*app.screen_capture)) {
      flags.paused = share->paused;
      flags.quiet = share->quiet;
    }
  return flags;
}

void send_voice_state(AppState& app, std::int64_t room) {
  send_request(app, voice_state_request(room, voice_state_flags(app, room)));
}

void toggle_call_mute(AppState& app) {
  // Checked before the flag flips, so a refusal leaves the flag, the engine and the server as they
  // were.
  if (!has_room_permission(app, app.call_room, PERM_SPEAK)) {
    set_notice(app, MIC_RESTRICTED_TEXT);
    return;
  }
  app.muted = !app.muted;
  apply_voice_settings(app.voice_engine, app.settings, app.muted, app.deafened);
  send_voice_state(app, app.call_room);
}

void start_voice_session(AppState& app) {
  app.call_streams.reset();
  apply_voice_settings(app.voice_engine, app.settings, app.muted, app.deafened);
  if (app.voice_engine) {
    // Voice is taken only from the people the presence puts in the call's
    // room; every later "online" hands the engine the room again.
    std::unordered_set<std::int64_t> in_room;
    // Without a call the set stays empty, and the engine is handed an empty set.
    if (app.call_room != 0) collect_voice_member_ids(json_at(app.presence, "people"), app.call_room, in_room);
    retain_receivers(*app.voice_engine, std::set<std::int64_t>(in_room.begin(), in_room.end()));
  }
  VoiceStart started = app.controls.audio->start_voice(app);
  if (started.streams) {
    app.call_streams = std::move(started.streams);
    return;
  }
  // Without an audio service linked in nothing is opened and nothing failed.
  if (started.error.empty()) return;
  set_notice(app, "Нет звука: " + started.error);
  // Sent before the reset, while call_room still names the failed call, so camera and share are
  // reported as off although their captures are not dropped yet.
  send_voice_state(app, 0);
  reset_call_state(app);
}

void drop_camera_textures(AppState& app) { drop_camera_textures(app.textures); }

void stop_watching(AppState& app) {
  app.controls.call->stop_watching(app);
}

void forget_watched_streams(AppState& app) {
  drop_stream_textures(app.textures);
  app.watched_user = 0;
  app.watched_extras.clear();
  app.popped_out = false;
  app.watched_fps = WatchedFps{};
  // The engine gets the same 0 as watched_user, which keeps the two in step.
  if (app.voice_engine) set_watched_stream(*app.voice_engine, 0);
}

void stop_voice_message(AppState& app) {
  app.awaited_voice_message.clear();
  app.voice_decode.reset();
  app.sound_output.reset();
  if (!app.voice_engine) return;
  // The clip is guarded by the engine's own lock, which can be taken only once the engine is known
  // to exist.
  std::lock_guard held(app.voice_engine->lock);
  app.voice_engine->clip.reset();
}

// Does not report the departure itself: join_voice_room and start_voice_session send the state for
// room 0 next to this call. The call view is left first, while the room and the captures are still
// in place.
void reset_call_state(AppState& app) {
  if (app.call_view_open) app.controls.call->leave_call_view(app);
  app.camera_capture.reset();
  app.call_focus.reset();
  app.camera_subscriptions.clear();
  hand_cameras_to_decoders(app, 0);
  app.outgoing_ring.reset();
  app.call_started.reset();
  app.call_reactions.clear();
  app.call_view_open = app.call_chat_shown = app.call_view_full = false;
  drop_camera_textures(app);
  static constexpr const char* call_dialogs[] = {"call", "watch", "share", "reactions", "soundboard", "call_options"};
  // A dialog of a kind not listed stays open through the end of a call; "ring" is handled
  // separately below.
  for (const char* kind : call_dialogs)
    if (app.dialog_kind == kind) app.dialog_kind.clear();
  app.pending_dm_call.reset();
  app.ringtone.reset();
  app.ringing_since.reset();
  app.previous_room = 0;
  app.grid_page = app.strip_page = 0;
  app.hidden_cameras.clear();
  app.hide_own_tile = app.hide_without_video = app.strip_hidden = false;
  if (app.dialog_kind == "ring") app.dialog_kind.clear();
  app.mic_test_streams.reset();
  app.mic_test_engine.reset();
  app.mic_test_start.reset();
  app.hud_hidden = app.quick_panel_open = false;
  app.controls.desktop->stop_voice_shortcuts(app);
  app.hotkey_thread.reset();
  app.awaited_voice_message.clear();
  app.sound_output.reset();
  // A voice message being recorded runs on its own engine and outlives the
  // call: leaving must not throw away what the user has said so far.
  app.call_streams.reset();
  app.screen_capture.reset();
  app.share_viewers.clear();
  app.capture_preview.reset();
  // What follows already sees the program outside a call; the engine stops after the call's
  // streams have been released.
  app.call_room = 0;
  stop_watching(app);
  if (app.voice_engine) stop_voice(*app.voice_engine);
}

// The person's general record with the space's own profile laid over it. A match replaces all
// seven fields, so one the profile lacks is not filled from the general record. Without a space or
// a matching profile the general record is returned unchanged.
Json space_profile(const AppState& app, std::int64_t user, std::int64_t space) {
  Json person = find_by_id(app.server_state, "people", user);
  if (space <= 0) return person;
  const auto& profiles = json_at(app.server_state, "profiles");
  if (!profiles.is_array()) return person;
  for (const auto& profile : profiles) {
    if (json_i64(profile, "gid") != space || json_i64(profile, "uid") != user) continue;
    // A profile may name someone missing from "people"; the result then holds the profile's fields
    // alone.
    if (!person.is_object()) person = Json::object();
    for (const char* key : {"name", "bio", "status", "color", "decor", "avatar", "banner"})
      person[key] = json_at(profile, key);
    break;
  }
  return person;
}

Json space_record_document(const AppState& app, std::int64_t space) {
  return find_by_id(app.server_state, "spaces", space);
}

Json room_record_document(const AppState& app, std::int64_t room) { return find_by_id(app.server_state, "rooms", room); }

// Meant to be called again on each draw: an empty result means there is no picture to show now.
// The name is tried as a cached texture, then as an art key, and last as the picture's own base64
// text.
std::optional<Texture> emote_texture(AppState& app, const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (const Texture* found = app.textures.find(name)) {
    auto animation = app.textures.animations.find(name);
    // With "reduced" set the animation is not advanced, and the frame already in the cache is
    // returned.
    if (!json_bool_or(app.settings, "reduced", false) && animation != app.textures.animations.end() &&
        animation->second) {
      Texture& texture = app.textures.textures[name];
      auto next = advance_animation(*animation->second, texture, *app.textures.host, app.now());
      // An idle window would not redraw by itself, so a repaint is requested for when the next
      // frame is due: 40 ms becomes 0.04.
      if (app.gui.request_repaint_after) app.gui.request_repaint_after(std::chrono::duration<double>(next).count());
      return texture;
    }
    return *found;
  }
  if (is_art_key(name)) {
    // The insert succeeds only for a new key, so one drawn on sixty frames in a row is queued
    // once.
    if (app.textures.art_requested.insert(name).second) app.textures.art_queue.push_back(name);
    return std::nullopt;
  }
  // Pictures on their way, or that did not decode, are not decoded again
  // every frame they are drawn.
  if (app.textures.pictures_pending.contains(name) || app.textures.decode_failed(name)) return std::nullopt;
  auto bytes = decode_base64(name);
  if (!bytes) app.textures.remember_failed(name);
  if (!bytes) return std::nullopt;
  return load_texture_bytes(app, name, *bytes);
}

std::optional<Texture> load_texture_bytes(AppState& app, const std::string& name, std::span<const std::uint8_t> bytes) {
  TextureCache& cache = app.textures;
  if (cache.decode_failed(name) || cache.pictures_pending.contains(name)) return std::nullopt;
  const bool animate = cache.animations.size() < TextureCache::max_animations;
  if (app.picture_decoder) {
    // The decoder gets its own copy because the caller's bytes need not outlive this call. A
    // refused picture is not marked pending, so a later call can submit it again.
    if (app.picture_decoder->submit(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), animate, app.now()))
      cache.pictures_pending.insert(name);
    return std::nullopt;
  }
  return apply_decoded_picture(app, decode_picture(name, bytes, animate, app.now()));
}

std::optional<Texture> apply_decoded_picture(AppState& app, DecodedPictureEvent picture) {
  TextureCache& cache = app.textures;
  cache.pictures_pending.erase(picture.name);
  // The pixels must be exactly width * height * 4 bytes, so 16 by 16 needs 1024. Widening before
  // the multiplication keeps large sides from overflowing int.
  if (picture.rgba.empty() || picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4) {
    cache.remember_failed(picture.name);
    return std::nullopt;
  }
  // The limit is checked again because several pictures may have been submitted while there was
  // still room. One that comes too late is kept as a still.
  if (picture.animation && cache.animations.size() < TextureCache::max_animations)
    cache.animations[picture.name] = std::move(picture.animation);
  return cache.put(picture.name, picture.rgba.data(), picture.width, picture.height);
}

void send_art_batch(AppState& app) {
  auto& queue = app.textures.art_queue;
  if (queue.empty()) return;
  // Takes the oldest keys up to the limit; the rest wait in the queue for the next call.
  std::size_t take = std::min(queue.size(), TextureCache::art_keys_per_frame);
  std::vector<std::string> keys(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(take));
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(take));
  if (send_request(app, art_request(keys))) return;
  // Not asked for after all: the next draw queues them again.
  for (const auto& key : keys) app.textures.art_requested.erase(key);
}

// Room 0 would match entries whose voice is 0, so callers should pass a real room.
bool is_other_sharer_in_voice(const Json& entry, std::int64_t room, std::int64_t skip) {
  return json_i64(entry, "voice") == room && json_bool_or(entry, "share", false) && json_i64(entry, "id") != skip;
}

std::pair<bool, std::int64_t> sharer_state_in_voice(const AppState& app, const Json& entry) {
  std::int64_t id = json_i64(entry, "id");
  // Without the check for 0, being outside a call would match everyone whose voice is 0. The
  // user's own share is never counted.
  if (app.call_room != 0 && id != app.own_uid && json_i64(entry, "voice") == app.call_room)
    return {json_bool_or(entry, "share", false), id};
  return {false, id};
}

// Ids keep the order of the presence list; the result is empty outside a call.
std::vector<std::int64_t> collect_room_sharers(const AppState& app) {
  std::vector<std::int64_t> out;
  const auto& people = json_at(app.presence, "people");
  if (!people.is_array()) return out;
  for (const auto& entry : people) {
    auto [shares, id] = sharer_state_in_voice(app, entry);
    if (shares) out.push_back(id);
  }
  return out;
}
