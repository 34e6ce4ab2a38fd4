/*
 * Runs one frame of the client: update_app applies the waiting events, advances what depends on
 * time, draws the main window and the open dialog, then brings sound, shortcuts, overlay and
 * notices in line with the resulting state. The helpers share AppState and mostly communicate
 * through it, so their order in update_app matters: events come first so that later steps see this
 * frame's news, and the dialog kind is synced after the steps that may change it. A helper that
 * needs another frame soon asks for it through ask_repaint.
 */
#include "app/update.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <type_traits>

#include "state/permissions.h"
#include "state/actions.h"
#include "media/video_frame_store.h"
#include "app/dialog_host.h"
#include "app/dispatcher.h"
#include "app/handoff.h"
#include "app/main_layout.h"
#include "call/received_sounds.h"
#include "state/controls.h"
#include "state/settings.h"
#include "state/dialog_state.h"
#include "state/voice_decode.h"
#include "imgui.h"
#include "net/protocol.h"
#include "net/transfer.h"
#include "base/civil_time.h"
#include "base/json_access.h"
#include "base/saturating.h"
#include "ui/test_events.h"
#include "ui/theme.h"

namespace {
using std::chrono::milliseconds;
using std::chrono::seconds;

// Repaint cadence: once a second is enough for the clocks, in a call too
// (the shell watches its speaking rings and its clock, and draws when they
// change); faster only while something moves.
constexpr double REPAINT_IDLE = 1.0;
// Delays in seconds for ask_repaint: 0.040 asks for up to 25 frames a second.
constexpr double REPAINT_RINGING = 0.040;
constexpr double REPAINT_SOUND_CLIP = 0.055;
constexpr double REPAINT_TRANSFERS = 0.100;
constexpr double REPAINT_DECODE = 0.020;
// An unanswered call, either way, ends after this many whole seconds.
constexpr std::int64_t RING_SECONDS = 40;
// Someone stops counting as typing after this many whole seconds.
constexpr std::int64_t TYPING_SECONDS = 4;
// Game detection runs at most this often.
constexpr seconds GAME_CHECK_INTERVAL{2};
// A voice message is played when it lasts at most this long.
constexpr int VOICE_MESSAGE_MAX_SECONDS = 60;
// A community event is announced from 5 minutes before to 30 s after its start.
constexpr std::int64_t REMINDER_LEAD_SECONDS = 300;
constexpr std::int64_t REMINDER_LATE_SECONDS = 30;
constexpr std::int64_t AVAILABILITY_INVISIBLE = 3;
// Windows virtual-key codes of letters equal their upper-case ASCII codes.
constexpr std::int64_t VK_D = 'D';

void ask_repaint(AppState& app, double after_seconds) {
  // The callback may be unset, and then nothing is asked. The clamp covers the hand-off delay in
  // update_app, which is negative once handoff_due has passed.
  if (app.gui.request_repaint_after) app.gui.request_repaint_after(std::max(after_seconds, 0.0));
}

bool ctrl_pressed(ImGuiKey key, bool shift) {
  const ImGuiIO& io = ImGui::GetIO();
  // Shift must match exactly: with shift true, plain Ctrl and the key does nothing. Holding the
  // key down does not repeat the action.
  return io.KeyCtrl && io.KeyShift == shift && ImGui::IsKeyPressed(key, false);
}

// Lets apply_event drop an image or voice message whose chat message is no longer in room_messages
// by the time its bytes arrive.
bool has_message_with_file(const AppState& app, const std::string& media_id) {
  return std::any_of(app.room_messages.begin(), app.room_messages.end(),
                     [&](const Json& m) { return json_at(m, "file").is_string() && json_str(m, "file") == media_id; });
}

bool contains(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// ---- Drain ----

void apply_event(AppState& app, UiEvent&& event) {
  if (auto* json = std::get_if<Json>(&event)) {
    handle_server_event(app, std::move(*json));
  } else if (auto* local = std::get_if<LocalEvent>(&event)) {
    handle_local_event(app, std::move(local->value));
  } else if (auto* image = std::get_if<ImageEvent>(&event)) {
    if (has_message_with_file(app, image->media_id)) load_texture_bytes(app, image->media_id, image->bytes);
  } else if (auto* picture = std::get_if<DecodedPictureEvent>(&event)) {
    apply_decoded_picture(app, std::move(*picture));
  } else if (auto* voice = std::get_if<VoiceMessageEvent>(&event)) {
    // An empty awaited id means that nothing is awaited, so an empty media id has to be refused
    // first or it would match.
    if (voice->media_id.empty() || voice->media_id != app.awaited_voice_message ||
        !has_message_with_file(app, voice->media_id))
      return;
    // Decoded off this thread; "Загрузка…" stays until the samples are back.
    start_voice_decode(app, voice->media_id, false, std::move(voice->bytes), VOICE_MESSAGE_MAX_SECONDS);
  }
}

// A decode that finished plays when it is still wanted: the voice message
// while it is the awaited one, the preview while its recording is kept.
void finish_voice_decode(AppState& app) {
  auto finished = take_finished_voice_decode(app);
  if (!finished) {
    // No result means either no decode at all or one still running; only the second needs another
    // look in 20 ms.
    if (app.voice_decode) ask_repaint(app, REPAINT_DECODE);
    return;
  }
  auto& [decode, samples] = *finished;
  if (decode.is_preview) {
    if (app.dialog_kind == "record" && app.recorded_note && !app.voice_recorder && samples)
      app.controls.audio->ensure_sound_output(app, decode.clip_id, std::move(*samples));
    // A preview ends here whether it played or not, so it never touches the awaited voice message
    // and a failed one gives no notice.
    return;
  }
  // Another message may have been asked for during the decode; this result is then dropped and the
  // newer wait goes on.
  if (decode.clip_id != app.awaited_voice_message) return;
  // Cleared before the samples are checked, so a failed decode ends the wait as well.
  app.awaited_voice_message.clear();
  if (!samples) {
    set_notice(app, "Нужна запись Kestrune в формате Ogg/Opus");
    return;
  }
  app.controls.audio->ensure_sound_output(app, decode.clip_id, std::move(*samples));
}

// Everything that waits is applied, however many events came in: server
// messages must never be left behind, minimised or not.
void drain_events(AppState& app) {
  while (auto event = app.event_rx.try_recv()) apply_event(app, std::move(*event));
}

// ---- Rings ----

void check_incoming_ring(AppState& app) {
  if (app.dialog_kind != "ring") {
    // Replaced by another dialog: the melody stops, nothing is declined.
    app.ringtone.reset();
    app.ringing_since.reset();
    return;
  }
  if (!app.ringing_since) return;
  // Whole seconds are compared: at 39.9 s the count is 39 and it still rings, at 40 it ends.
  if (whole_seconds_since(app, *app.ringing_since) < RING_SECONDS) {
    ask_repaint(app, REPAINT_RINGING);
    return;
  }
  app.ringtone.reset();
  app.ringing_since.reset();
  close_dialog(app);
  set_notice(app, "Пропущенный звонок");
}

void check_outgoing_ring(AppState& app) {
  // This function does not clear outgoing_ring itself and relies on reset_call_state for that; a
  // ring left in place would bring the notice back each frame.
  if (!app.outgoing_ring || whole_seconds_since(app, app.outgoing_ring->at) < RING_SECONDS) return;
  reset_call_state(app);
  send_voice_state(app, 0);
  set_notice(app, "Нет ответа");
}

// ---- Video pictures ----

void count_watched_frame(AppState& app) {
  // Counts pictures in a window that opens with the first one and closes at the first picture more
  // than a second later. 31 pictures in 1.02 s give 30.39, shown as 30. With no pictures coming
  // this is not called, so the last rate stays.
  WatchedFps& fps = app.watched_fps;
  Instant now = app.now();
  if (!fps.window_start) fps.window_start = now;
  if (fps.frames < std::numeric_limits<std::uint32_t>::max()) ++fps.frames;
  double elapsed = std::chrono::duration<double>(now - *fps.window_start).count();
  if (elapsed > 1.0) {
    double rate = std::round(fps.frames / elapsed);
    // Clamped before the cast, because converting a double outside the target's range is
    // undefined.
    fps.fps = static_cast<std::uint32_t>(std::clamp(rate, 0.0, 4294967295.0));
    // What a measurement reads off a watching client: the pictures it took.
    note_test_event("watched-frames", std::to_string(fps.frames) + " " +
                                          std::to_string(static_cast<std::int64_t>(elapsed * 1000.0)));
    fps.window_start = now;
    fps.frames = 0;
  }
}

void upload_video_frames(AppState& app) {
  if (!app.events.video_frames) return;
  std::map<std::int64_t, I420Picture> frames;
  {
    std::lock_guard held(app.events.video_frames->lock);
    // The swap keeps the lock only for a moment; the uploads below work on a private map. Pictures
    // that are skipped there are gone, not kept for the next frame.
    frames.swap(app.events.video_frames->frames);
  }
  for (auto& [key, picture] : frames) {
    if (!picture.complete()) continue;
    std::string name;
    // The sign of the key tells the source: -7 is the camera of user 7 and becomes "camera-7",
    // while 7 is that user's stream.
    if (key < 0) {
      // The smallest value has no positive counterpart, so negating it below would overflow.
      if (key == std::numeric_limits<std::int64_t>::min()) continue;
      if (!contains(app.camera_subscriptions, -key)) continue;
      name = "camera-" + std::to_string(-key);
    } else {
      // Without a main watched user the extra streams are dropped too.
      if (app.watched_user == 0) continue;
      const ModelPresence* person = app.model.presence_of(key);
      // A paused stream keeps the picture it last had. A user with no presence record is not held
      // back.
      if (person && person->paused) continue;
      if (key == app.watched_user) {
        name = "screen";
        count_watched_frame(app);
      } else if (contains(app.watched_extras, key)) {
        name = "stream-" + std::to_string(key);
      } else {
        continue;
      }
    }
    app.textures.put_planes(name, picture);
  }
}

void expire_typing(AppState& app) {
  std::erase_if(app.typing_seen,
                [&](const auto& entry) { return whole_seconds_since(app, entry.second) >= TYPING_SECONDS; });
}

// ---- Shortcuts and windows ----

void window_shortcuts(AppState& app) {
  // Requiring no open dialog also keeps a shortcut from replacing one that is in use.
  if (app.own_uid <= 0 || !app.model.has_state() || !app.dialog_kind.empty()) return;
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl) return;
  if (ImGui::IsKeyPressed(ImGuiKey_Comma, false)) {
    open_dialog(app, "settings", Json::object());
  } else if (ImGui::IsKeyPressed(ImGuiKey_K, false)) {
    open_dialog(app, "quick", Json::object());
  } else if (app.current_room != 0 && ImGui::IsKeyPressed(ImGuiKey_F, false)) {
    const ModelSpace* space = app.model.space(app.current_space);
    // Shift widens the search except in a conversation, where it has no effect. A space the model
    // doesn't know counts as no conversation.
    bool all = io.KeyShift && !(space && space->is_conversation());
    open_dialog(app, "find", Json{{"all", all}});
  }
}

void main_window(AppState& app) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  // Begin reads these styles, so they are popped right after it and don't reach the windows drawn
  // inside. The count given to PopStyleVar must match the pushes.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, color_vec4(theme_color(ThemeRole::canvas)));
  ImGui::Begin("##main", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  draw_main_window(app);
  ImGui::End();
}

void join_link_handoff(AppState& app) {
  if (app.now() < app.handoff_due) return;
  poll_invitation(app);
  // A code that comes too early waits in pending_join_code until the client is online, has its
  // state and shows no dialog. The exchange empties it, so one code opens one dialog.
  if (app.is_online && app.model.has_state() && app.dialog_kind.empty() && !app.pending_join_code.empty())
    open_dialog(app, "new", Json{{"topic", std::exchange(app.pending_join_code, std::string())}});
}

// The call's own engine carries a clip slot of its own (a sound from the board).
bool call_clip_playing(const SharedVoiceEngine& engine) {
  if (!engine) return false;
  std::lock_guard held(engine->lock);
  return engine->clip && engine->clip->position < engine->clip->samples.size();
}

void sound_clip(AppState& app) {
  // The call's clip slot is looked at only when there is no separate sound output. Such an output
  // is stopped and released below once its clip has ended.
  const bool call_clip = !app.sound_output && call_clip_playing(app.voice_engine);
  if (call_clip || app.controls.audio->sound_clip_playing(app)) {
    ask_repaint(app, REPAINT_SOUND_CLIP);
  } else if (app.sound_output) {
    app.controls.audio->stop_clip_playback(app);
    app.sound_output.reset();
  }
}

void game_activity(AppState& app) {
  // Forgetting what was sent makes a game that is still running be reported again after a
  // reconnect.
  if (!app.is_online || app.own_uid == 0 || !app.model.has_state()) {
    app.detected_game.clear();
    app.activity_sent.clear();
    return;
  }
  Instant now = app.now();
  if (app.game_check_due && now < *app.game_check_due) return;
  // Set before the work, so a check that finds nothing or fails to send also waits the full
  // interval.
  app.game_check_due = now + GAME_CHECK_INTERVAL;
  const Json& settings = app.settings;
  if (app.call_room != 0 && json_bool_or(settings, "hud", false) && json_i64(settings, "hud_screen") >= 1)
    app.controls.share->list_monitors(app);
  std::string label;
  const Json& games = json_at(settings, "games");
  if (json_bool_or(settings, "game_detect", false) && games.is_array() && !games.empty())
    if (auto exe = app.controls.desktop->foreground_process_image(); exe && !exe->empty()) label = match_game_process(settings, *exe);
  app.detected_game = label;
  bool show = json_bool_or(settings, "game_status", false) &&
              json_i64_clamped(settings, "availability", 0, 0, 3) != AVAILABILITY_INVISIBLE;
  // With the status hidden an empty report replaces an earlier label, while detected_game keeps
  // the label for the game_only test in overlay_window.
  std::string report = show ? label : std::string();
  if (report == app.activity_sent) return;
  // A refused request is tried again at the next check.
  if (send_request(app, activity_request(report))) app.activity_sent = std::move(report);
}

void hotkey_thread(AppState& app) {
  const bool keys = app.call_room != 0 && json_bool_or(app.settings, "hud_keys", false);
  const bool chat = app.own_uid != 0 && json_bool_or(app.settings, "hud_chat", false);
  // update_app draws the quick panel after this step, so switching the setting off hides it in the
  // same frame.
  if (!chat) app.quick_panel_open = false;
  const bool wanted = (keys || chat) && !app.mic_test_streams;
  if (app.hotkey_thread) {
    auto flags = app.controls.desktop->voice_shortcut_flags(app);
    // The running shortcuts are compared with the wanted pair. With both settings on, joining a
    // call turns (false, true) into (true, true): the old thread is stopped and a new one starts
    // below in the same frame. Missing flags count as a difference.
    bool same = flags && flags->first == keys && flags->second == chat;
    if (!same || !wanted) {
      app.controls.desktop->stop_voice_shortcuts(app);
      app.hotkey_thread.reset();
    }
  }
  if (!app.hotkey_thread && wanted) app.controls.desktop->spawn_voice_shortcuts(app, keys, chat);
}

void overlay_window(AppState& app) {
  const Json& settings = app.settings;
  if (app.call_room == 0 || !json_bool_or(settings, "hud", false) || app.hud_hidden) return;
  // game_only counts only while detection is on; without detection detected_game stays empty and
  // the overlay would never show.
  if (json_bool_or(settings, "game_only", false) && json_bool_or(settings, "game_detect", false) &&
      app.detected_game.empty())
    return;
  app.controls.desktop->show_hud(app);
}

void popout_viewer(AppState& app) {
  if (app.watched_user == 0 || !app.popped_out) return;
  const ModelLook* look = app.model.look(app.watched_user, app.current_space);
  std::string title = "Kestrune · " + (look ? look->name : std::string());
  PopoutResult result = app.controls.desktop->show_popout_viewer(app, title);
  // Closing ends the watching, while going back keeps the stream and moves it into the call view.
  // If both are set, closing wins.
  if (result.close) {
    stop_watching(app);
    save_settings(app);
  } else if (result.back) {
    app.popped_out = false;
    app.controls.call->open_call_view(app);
    app.call_focus = CallFocus{CALL_TILE_SCREEN, app.watched_user};
  }
}

std::int64_t unix_now(const AppState& app) {
  return app.unix_clock();
}

void event_reminders(AppState& app) {
  // Returns before anything is recorded as fired, so an event still in its window is announced
  // once silent is turned off.
  if (json_bool_or(app.settings, "silent", false)) return;
  const std::int64_t now = unix_now(app);
  for (const ModelEvent& item : app.model.calendar()) {
    std::int64_t at = std::max<std::int64_t>(item.at, 0);
    if (!item.going) continue;
    // For a start at 1000 this lets through 700 to 1029. The saturating sums keep times near the
    // integer limits from wrapping round.
    if (saturating_sub(at, REMINDER_LEAD_SECONDS) > now || now >= saturating_add(at, REMINDER_LATE_SECONDS)) continue;
    // The insert fails for an entry that is already there, which keeps this per-frame check from
    // repeating a reminder.
    if (!app.reminders_fired.emplace(item.id, at).second) continue;
    const ModelRoom* record = app.model.room(item.room);
    std::string room = record ? record->name : std::string();
    std::string text = format_local_time(local_date_time(at), "%H:%M") + " · " + item.name + " · " + room;
    app.notice = Notice{std::move(text), app.now()};
  }
}

void mute_and_deafen_keys(AppState& app) {
  // With hud_keys on, these keys are left to the voice shortcuts that hotkey_thread starts.
  if (app.call_room == 0 || !app.dialog_kind.empty() || json_bool_or(app.settings, "hud_keys", false)) return;
  // Muting is held back during a microphone test or a recording; the deafen key below is not.
  if (ctrl_pressed(ImGuiKey_M, true) && !app.mic_test_streams && !app.voice_recorder) toggle_call_mute(app);
  if (ctrl_pressed(ImGuiKey_D, true)) app.controls.desktop->handle_hotkey(app, VK_D);
}

void transfers(AppState& app) {
  // A transfer whose task has ended holds no other reference to its record.
  std::erase_if(app.transfers, [&](const std::shared_ptr<TransferJob>& job) {
    return !job || job.use_count() == 1 || job->cancelled();
  });
  // Tested after the clean-up, so ended jobs leave the list even while a dialog hides the window.
  if (app.transfers.empty() || !app.dialog_kind.empty()) return;
  ask_repaint(app, REPAINT_TRANSFERS);
  show_transfers_window(app);
}
}  // namespace

void update_app(AppState& app) {
  // The previous frame has been rendered: what it last drew may go now.
  app.textures.free_retired();
  apply_theme_setting(app.settings, ImGui::GetStyle());
  drain_events(app);
  finish_voice_decode(app);
  if (play_decoded_board_sound(app)) ask_repaint(app, REPAINT_DECODE);
  check_incoming_ring(app);
  check_outgoing_ring(app);
  upload_video_frames(app);
  expire_typing(app);
  // Asked for whatever the state, so time limits such as those for rings and typing are still
  // checked without input.
  ask_repaint(app, REPAINT_IDLE);
  window_shortcuts(app);
  main_window(app);

  // Hosted after the shortcuts and the main window, so a dialog they open appears in the same
  // frame.
  if (!app.dialog_kind.empty()) host_dialog(app);
  else close_stale_dialog_window();
  clean_up_mic_test(app);
  clean_up_capture_preview(app);
  join_link_handoff(app);
  // Read after join_link_handoff, so it uses the due time as that step left it.
  ask_repaint(app, std::chrono::duration<double>(app.handoff_due - app.now()).count());
  clean_up_voice_recorder(app);
  sound_clip(app);
  game_activity(app);
  hotkey_thread(app);
  overlay_window(app);
  popout_viewer(app);
  event_reminders(app);
  if (app.quick_panel_open) app.controls.desktop->show_quick_panel(app);
  mute_and_deafen_keys(app);
  if (app.own_uid != 0 && !app.is_online && app.current_space == 0) show_reconnecting_banner();
  send_art_batch(app);
  transfers(app);
  // Comes after the steps that set notices, so a new one shows in the frame that raised it.
  if (app.notice && app.now() - app.notice->at < NOTICE_DURATION) show_notice_window(app);
  // Whatever changed the dialog's kind in this frame, its secrets go now.
  sync_dialog_kind(app);
  // Drops that no room view took in this frame are not kept for a later one.
  app.dropped_files.clear();
}
