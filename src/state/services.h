// The seams between the application shell and the services that live in
// other folders: the call's audio, the call view, screen sharing, the overlay
// windows, desktop notifications and game detection. The record holds one set
// (`AppState::services`), filled by its builder from what the caller hands
// in; the shell calls them through the record. Every hook has a harmless
// default (nothing happens, nothing is found), so the shell runs and is
// tested without them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/rgba_image.h"

struct AppState;
class FileDialog;
struct CallStreams;
struct RingtoneStream;
struct CaptureSession;
struct ShareSource;
struct TransferJob;
struct VoiceEngine;

// What opening the call's audio gave: streams, or the reason it failed.
struct VoiceStart {
  std::shared_ptr<CallStreams> streams;
  std::string error;  // shown as "Нет звука: {error}" when `streams` is empty
};

// Flags a share session exposes to the shell.
struct CaptureFlags {
  std::int64_t session_id = 0;
  bool paused = false;
  bool quiet = false;
  bool camera_inset = false;  // a camera is shown over the shared picture
};

// The kind of a camera among the share dialog's sources (0 monitor, 1 window).
constexpr int SHARE_SOURCE_CAMERA = 2;

// The three extra windows report what the user did in them.
struct PopoutResult {
  bool close = false;
  bool back = false;
};

// The voice message that plays, where it is, and how long it is.
struct ClipProgress {
  std::string id;
  double position_s = 0;
  double length_s = 0;
};

// Stops a playing voice message: forgets the awaited one, closes the
// playback-only output and empties the shared engine's clip slot.
void stop_voice_message(AppState& app);

struct ServiceHooks {
  // ---- Call audio ----
  // Opens the microphone and playback of a call.
  std::function<VoiceStart(AppState&)> start_voice = [](AppState&) { return VoiceStart{}; };
  // Checks and decodes a mono Ogg Opus recording of at most `max_seconds`.
  std::function<std::optional<std::vector<float>>(const std::vector<std::uint8_t>&, int max_seconds)> read_ogg_opus =
      [](const std::vector<std::uint8_t>&, int) { return std::optional<std::vector<float>>{}; };
  // Plays a decoded voice message outside or inside a call.
  std::function<void(AppState&, const std::string& media_id, std::vector<float> samples)> ensure_sound_output =
      [](AppState&, const std::string&, std::vector<float>) {};
  // Whether a sound clip plays on the output of a voice message, else on the call.
  std::function<bool(AppState&)> sound_clip_playing = [](AppState&) { return false; };
  // Reads the playing voice message when it plays on an output of its own
  // (default: what the shared engine plays).
  std::function<std::optional<ClipProgress>(AppState&)> sound_clip_progress;
  // Stops a playing voice message and closes its output.
  std::function<void(AppState&)> stop_clip_playback = stop_voice_message;
  // A soundboard sound someone played ("sound").
  std::function<void(AppState&, const nlohmann::json& event)> play_received_sound = [](AppState&,
                                                                                       const nlohmann::json&) {};
  // Fills the device name lists when the settings dialog opens (default: from
  // the system's audio host).
  std::function<void(AppState&)> refresh_audio_devices;
  // Opens the microphone test's devices on the test's own engine: nothing is
  // sent, the encoded voice loops back into that engine's receivers.
  std::function<VoiceStart(AppState&, std::shared_ptr<VoiceEngine> engine)> start_mic_test =
      [](AppState&, std::shared_ptr<VoiceEngine>) { return VoiceStart{}; };

  // ---- Call view and ringing ----
  std::function<void(AppState&)> toggle_call_chat = [](AppState&) {};
  std::function<void(AppState&)> toggle_camera = [](AppState&) {};
  std::function<void(AppState&)> update_camera_subscriptions = [](AppState&) {};
  // Brings the call back into the main window when the call view closes.
  std::function<void(AppState&)> return_to_call_room = [](AppState&) {};
  // The text room the call view shows beside the call (the call's own room by default).
  std::function<std::int64_t(const AppState&)> voice_room_of_call;
  // An incoming call ("ring"): starts the ringtone and opens the ring dialog.
  std::function<void(AppState&, const nlohmann::json& event)> ring_incoming_call = [](AppState&,
                                                                                      const nlohmann::json&) {};
  // Declines the ringing incoming call.
  std::function<void(AppState&)> send_decline_call = [](AppState&) {};
  // Starts the incoming-call melody; none when silenced or without sound.
  std::function<std::shared_ptr<RingtoneStream>(AppState&, bool silenced)> start_ringtone = [](AppState&, bool) {
    return std::shared_ptr<RingtoneStream>();
  };
  // Leaves the call view's full screen.
  std::function<void(AppState&)> leave_full_screen = [](AppState&) {};
  // Applies a call hot key ("hotkey" events and Ctrl+Shift+D).
  std::function<void(AppState&, std::int64_t virtual_key)> handle_hotkey = [](AppState&, std::int64_t) {};

  // ---- Sharing and watching ----
  std::function<std::optional<CaptureFlags>(const CaptureSession&)> capture_flags = [](const CaptureSession&) {
    return std::optional<CaptureFlags>{};
  };
  std::function<void(CaptureSession&)> request_key_frame = [](CaptureSession&) {};
  // The name of an own capture's source and its status line.
  std::function<std::pair<std::string, std::string>(const CaptureSession&)> capture_labels = [](const CaptureSession&) {
    return std::pair<std::string, std::string>{};
  };
  // The newest preview picture of an own capture, if a new one is ready;
  // `focused` says whether the call view shows it large.
  std::function<std::optional<RgbaImage>(CaptureSession&, bool focused)> take_preview_frame =
      [](CaptureSession&, bool) { return std::optional<RgbaImage>{}; };
  // Returns whether the flag changed.
  std::function<bool(CaptureSession&, bool)> set_has_viewers = [](CaptureSession&, bool) { return false; };
  std::function<void(CaptureSession&)> set_pressure = [](CaptureSession&) {};
  std::function<void(AppState&)> watch_stream = [](AppState&) {};
  std::function<void(AppState&)> stop_watching;  // default: forget the watched streams
  std::function<void(AppState&)> list_capture_sources = [](AppState&) {};
  // The kind of an offered source: 0 monitor, 1 window, 2 camera.
  std::function<int(const ShareSource&)> share_source_kind = [](const ShareSource&) { return -1; };
  // Pauses or resumes the own screen share.
  std::function<void(CaptureSession&, bool paused)> set_share_paused = [](CaptureSession&, bool) {};
  // Ends the own screen share.
  std::function<void(AppState&)> stop_screen_share = [](AppState&) {};

  // ---- Overlay windows and hot keys ----
  std::function<void(AppState&)> list_monitors = [](AppState&) {};
  std::function<void(AppState&)> show_hud = [](AppState&) {};
  std::function<void(AppState&)> show_quick_panel = [](AppState&) {};
  std::function<PopoutResult(AppState&, const std::string& title)> show_popout_viewer =
      [](AppState&, const std::string&) { return PopoutResult{}; };
  // Starts the global hot-key thread; false when it could not start.
  std::function<bool(AppState&, bool keys, bool chat)> spawn_voice_shortcuts = [](AppState&, bool, bool) {
    return false;
  };
  std::function<void(AppState&)> stop_voice_shortcuts;  // default: drop the thread handle
  // The (keys, chat) flags the running hot-key thread was started with.
  std::function<std::optional<std::pair<bool, bool>>(const AppState&)> voice_shortcut_flags = [](const AppState&) {
    return std::optional<std::pair<bool, bool>>{};
  };

  // ---- Settings window ----
  // The content of the overlay page's card, drawn at the card's width.
  std::function<void(AppState&, float width)> draw_overlay_settings = [](AppState&, float) {};

  // ---- Files and the clipboard ----
  // The file dialog of attachments and downloads; none: every pick is cancelled.
  std::shared_ptr<FileDialog> file_dialog;
  // The picture on the system clipboard, if any.
  std::function<std::optional<RgbaImage>()> clipboard_image = [] { return std::optional<RgbaImage>{}; };

  // ---- File transfers ----
  // Whether the user asked to cancel this transfer (besides its own flag).
  std::function<bool(const TransferJob&)> transfer_cancelled = [](const TransferJob&) { return false; };

  // ---- Time ----
  // The current UTC time in whole Unix seconds (community event reminders).
  std::function<std::int64_t()> unix_seconds;

  // ---- Notifications ----
  std::function<void(AppState&, const nlohmann::json& post, std::int64_t room)> notify_incoming_message =
      [](AppState&, const nlohmann::json&, std::int64_t) {};

  // ---- Game detection ----
  // The lower-case executable name of the foreground window's process, if any.
  std::function<std::optional<std::string>()> foreground_process_image = [] { return std::optional<std::string>{}; };

  // ---- Account ----
  // The QR code of the authenticator link.
  std::function<std::optional<RgbaImage>(const std::string& secret, const std::string& account)> totp_qr_image =
      [](const std::string&, const std::string&) { return std::optional<RgbaImage>{}; };
};

// The per-room notification level: 0 all messages, 1 mentions and replies,
// 2 nothing; from the settings' "notifications" under "{own uid}-{room}".
// Anything but one of the three integers reads as 0.
int room_notify_level(const AppState& app, std::int64_t room);
// The "label" of the first entry of the setting "games" whose "exe" is `exe`
// exactly, without surrounding white space, at most 40 characters; empty
// when none.
std::string match_game_process(const nlohmann::json& settings, const std::string& exe);
