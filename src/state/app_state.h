// The one application record. Owned by the interface thread: the per-frame
// update, the dispatcher, the actions and every screen read and change it
// directly. Other threads reach it only through the interface queue or the
// shared voice engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/dialog_bodies.h"
#include "state/controls.h"
#include "state/textures.h"
#include "state/model/model.h"
#include "audio/voice_engine.h"
#include "base/events.h"

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// Handles of the call, sharing and desktop services; the record only holds
// them. Shared pointers keep the types incomplete here.
struct CallStreams;     // microphone and playback streams of a call or test
struct SoundOutput;     // playback-only output for voice messages and sounds
struct VoiceRecording;  // a running voice-message recording
struct RingtoneStream;  // the incoming-call melody
struct VoiceDecode;     // a voice message or preview being decoded
struct BoardSoundDecode;  // a soundboard sound of the call being decoded
struct HotkeyThread;    // the "voice-shortcuts" thread
struct ToastQueue;      // the sending end of the desktop notification worker
struct CaptureSession;  // a screen share, camera or capture preview
struct ShareSource;     // one source offered by the share dialog
struct TransferJob;     // one running file transfer, shared with its task
class PictureDecoder;   // the thread that decodes pictures for textures
class SoundDecoder;     // the thread that decodes voice messages and board sounds

// What the interface asks of its shell: repaints, and the main window's state.
struct ShellHooks {
  std::function<void()> request_repaint;              // thread-safe
  std::function<void(double)> request_repaint_after;  // seconds, interface thread
  std::function<void()> focus_main_window;            // restore from minimised and focus
  std::function<bool()> window_focused;
  std::function<bool()> window_minimised;
  std::function<std::pair<float, float>()> window_size;  // inner size in points
  std::function<void(bool)> set_full_screen;             // the main window, desktop mode
  std::function<void()> request_attention;               // flash the main window
};

struct Notice {
  std::string text;
  Instant at;
};

struct OutgoingRing {
  std::string call_id;
  std::int64_t callee = 0;
  Instant at;
};

struct CallReaction {
  std::string emoji;
  Instant at;
};

struct PendingDmCall {
  std::int64_t other = 0;
  Instant at;
};

// The kinds of call tile: a person (camera picture or avatar) or a person's
// shared screen; "none" stands for no tile, such as no focus.
inline constexpr int CALL_TILE_PERSON = 0;
inline constexpr int CALL_TILE_SCREEN = 1;
inline constexpr int CALL_TILE_NONE = 2;

struct CallFocus {
  int tile_kind = CALL_TILE_PERSON;
  std::int64_t user = 0;
  bool operator==(const CallFocus&) const = default;
};

struct WatchedFps {
  std::uint32_t fps = 0;
  std::optional<Instant> window_start;
  std::uint32_t frames = 0;
};

// One monitor of the overlay's choice: its label and its work area.
struct MonitorRect {
  int x = 0, y = 0, width = 0, height = 0;
  std::string label;
};

struct PickedFile {
  std::string name;
  std::string path;                 // empty for an image pasted from the clipboard
  std::vector<std::uint8_t> bytes;  // the pasted image, empty for a file on disk
  std::uint64_t size = 0;
};

struct AppState {
  // [queues and shared handles]
  UiEventSink events;
  UiEventReceiver event_rx;
  CommandSender requests;
  ShellHooks gui;
  SharedVoiceEngine voice_engine;
  std::function<Instant()> clock = [] { return Clock::now(); };  // replaced by tests
  Instant now() const { return clock(); }
  // The current UTC time in whole Unix seconds (community event reminders).
  std::function<std::int64_t()> unix_clock;
  // What the call, share, desktop and audio subsystems do for the others; set
  // by the builder from what its caller hands in.
  Controls controls;

  // [JSON documents]
  Json settings = Json::object();
  Json server_state;  // null until the first "state"
  Json presence;      // the last "online" message
  // The same two documents typed and indexed, kept current by the dispatcher:
  // what screens read.
  StateModel model;
  Json reply_target;
  std::string dialog_kind;
  Json dialog_data = Json::object();
  std::string dialog_texts[2];
  // The kind the secret clean-up last saw, so that every change of kind is noticed.
  std::string dialog_kind_seen;
  // What draws each kind of dialog.
  DialogBodies dialog_bodies;
  // Server events a handler gave up on with an exception (see the dispatcher).
  std::size_t handler_faults = 0;

  // [account and connection]
  std::int64_t own_uid = 0;
  // A stored session is being resumed: the sign-in form is not offered meanwhile.
  bool resuming_session = false;
  bool is_online = false;
  bool busy = false;
  bool registering = false;
  bool code_field_shown = false;
  std::string sign_in_login, sign_in_password, sign_in_code, sign_in_name;
  std::string recovery_key_text;
  std::int64_t last_pong_ms = 0;

  // [navigation and the open room]
  std::int64_t current_space = 0;
  std::int64_t current_room = 0;
  std::vector<Json> room_messages;
  std::string list_kind;
  std::int64_t thread_root = 0;
  bool more_history = false;
  bool scroll_to_end = false;
  std::int64_t edit_id = 0;
  std::unordered_map<std::int64_t, std::string> drafts;
  std::unordered_map<std::int64_t, Instant> typing_seen;
  Instant typing_sent_at;
  int friends_tab = 0;
  bool member_list_shown = true;
  std::string pending_join_code;
  Instant handoff_due;
  std::optional<Notice> notice;
  // Messages whose spoilers the user revealed, by `spoiler_key`.
  std::unordered_set<std::uint64_t> revealed_spoilers;

  // [calls, voice and sharing]
  std::int64_t call_room = 0;
  bool muted = false;
  bool deafened = false;
  std::optional<Instant> call_started;
  // When the interface last saw the own microphone above the speaking level.
  std::optional<Instant> own_voice_heard;
  std::optional<OutgoingRing> outgoing_ring;
  std::unordered_map<std::int64_t, CallReaction> call_reactions;
  std::vector<std::int64_t> camera_subscriptions;
  bool call_view_open = false, call_chat_shown = false, call_view_full = false;
  std::shared_ptr<CallStreams> call_streams;
  std::shared_ptr<CallStreams> mic_test_streams;
  // The microphone test's own engine and when it started (with its streams).
  SharedVoiceEngine mic_test_engine;
  std::optional<Instant> mic_test_start;
  std::string awaited_voice_message;
  std::shared_ptr<SoundOutput> sound_output;
  std::shared_ptr<VoiceRecording> voice_recorder;
  std::optional<std::vector<std::uint8_t>> recorded_note;
  std::shared_ptr<VoiceDecode> voice_decode;
  std::shared_ptr<BoardSoundDecode> board_sound_decode;
  // Decodes both off the interface thread; empty until the first sound.
  std::shared_ptr<SoundDecoder> sound_decoder;
  std::shared_ptr<RingtoneStream> ringtone;
  std::shared_ptr<HotkeyThread> hotkey_thread;
  // Empty until the first desktop notification starts its worker.
  std::shared_ptr<ToastQueue> toast_queue;
  bool hud_hidden = false, quick_panel_open = false;
  std::optional<PendingDmCall> pending_dm_call;
  std::int64_t video_call_room = 0;
  std::shared_ptr<CaptureSession> screen_capture, camera_capture, capture_preview;
  std::vector<std::shared_ptr<ShareSource>> share_sources;
  std::vector<std::int64_t> share_viewers;
  std::vector<std::int64_t> watched_extras;
  bool popped_out = false;
  WatchedFps watched_fps;
  std::optional<CallFocus> call_focus;
  bool strip_hidden = false;
  // The call view's options, pages and the room it came from.
  bool hide_own_tile = false, hide_without_video = false;
  std::set<std::int64_t> hidden_cameras;
  std::size_t grid_page = 0, strip_page = 0;
  std::int64_t previous_room = 0;
  // An incoming call rings from this instant (also silently); none = idle.
  std::optional<Instant> ringing_since;
  std::int64_t watched_user = 0;
  std::map<std::int64_t, float> person_volumes;
  std::vector<PickedFile> uploads;
  // Paths dropped on the window since the last frame. The open room takes
  // them as attachments; the end of the frame forgets whatever was not taken,
  // so a drop on another screen never turns up in a later room.
  std::vector<std::string> dropped_files;
  std::vector<std::shared_ptr<TransferJob>> transfers;
  std::optional<Texture> upload_preview;
  std::vector<std::string> input_devices, output_devices;
  std::string detected_game, detected_game_label;
  std::string activity_sent;
  std::optional<Instant> game_check_due;
  std::vector<MonitorRect> monitors;
  std::set<std::pair<std::int64_t, std::int64_t>> reminders_fired;

  // [images]
  TextureCache textures;
  // Decodes pictures for textures off the interface thread; none: at once.
  std::shared_ptr<PictureDecoder> picture_decoder;

  // [drawing caches]
  // Message bodies laid out for drawing, owned and typed by the message renderer.
  mutable std::shared_ptr<void> body_layouts;
};

// Everything the constructor needs from its surroundings. Tests pass their own
// texture host, clock, network starter and controls; the shell passes the
// real ones.
struct BuildContext {
  ShellHooks gui;
  std::shared_ptr<TextureHost> texture_host;
  std::function<CommandSender(UiEventSink, SharedVoiceEngine)> start_network;
  std::function<Instant()> clock;
  std::function<std::int64_t()> unix_clock;
  Controls controls;
  bool install_fonts = true;
  // Pictures are decoded on a thread of their own; tests that read a texture
  // right after loading it decode at once instead.
  bool decode_pictures_off_thread = true;
};

std::unique_ptr<AppState> build_app(BuildContext context);

// Applies the "person_volume" object of the settings to the record and the engine.
void apply_person_volumes(AppState& app);
