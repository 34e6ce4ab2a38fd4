// What one subsystem asks of another, as four typed controls owned by the
// record (`AppState::controls`): the call (view, ringing, watched streams),
// the own shares, the desktop (overlay windows, hot keys, notifications,
// files, the clipboard) and the call's audio. Each has one implementation in
// the product, made by its subsystem and installed by the client's builder;
// tests install fakes. None has a default: a record built without one is a
// wiring fault, and a test builds the client as `main` does to catch it.
#pragma once

#include <cstdint>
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

class CallControls {
 public:
  virtual ~CallControls() = default;
  // Opens the call view beside the call's chat.
  virtual void open_call_view(AppState& app) = 0;
  // Brings the call back into the main window when the call view closes.
  virtual void leave_call_view(AppState& app) = 0;
  virtual void leave_full_screen(AppState& app) = 0;
  virtual void toggle_camera(AppState& app) = 0;
  virtual void update_camera_subscriptions(AppState& app) = 0;
  // The text room the call view shows beside the call.
  virtual std::int64_t voice_room_of_call(const AppState& app) = 0;
  // An incoming call ("ring"): starts the ringtone and opens the ring dialog.
  virtual void ring_incoming_call(AppState& app, const nlohmann::json& event) = 0;
  // Declines the ringing incoming call.
  virtual void send_decline_call(AppState& app) = 0;
  // Sends the choice of watched streams.
  virtual void watch_stream(AppState& app) = 0;
  virtual void stop_watching(AppState& app) = 0;
  // Ends the own screen share.
  virtual void stop_screen_share(AppState& app) = 0;
};

class ShareControls {
 public:
  virtual ~ShareControls() = default;
  virtual std::optional<CaptureFlags> capture_flags(const CaptureSession& session) = 0;
  virtual void request_key_frame(CaptureSession& session) = 0;
  // The name of an own capture's source and its status line.
  virtual std::pair<std::string, std::string> capture_labels(const CaptureSession& session) = 0;
  // The newest preview picture of an own capture, if a new one is ready;
  // `focused`: the call view shows it large, so the next one is made large.
  virtual std::optional<RgbaImage> take_preview_frame(CaptureSession& session, bool focused) = 0;
  // Returns whether the flag changed.
  virtual bool set_has_viewers(CaptureSession& session, bool has) = 0;
  virtual void set_pressure(CaptureSession& session) = 0;
  // Pauses or resumes the own screen share.
  virtual void set_share_paused(CaptureSession& session, bool paused) = 0;
  virtual void list_capture_sources(AppState& app) = 0;
  // The kind of an offered source: 0 monitor, 1 window, 2 camera.
  virtual int share_source_kind(const ShareSource& source) = 0;
  virtual void list_monitors(AppState& app) = 0;
};

class DesktopControls {
 public:
  virtual ~DesktopControls() = default;
  // Applies a call hot key ("hotkey" events, Ctrl+Shift+D and the call view's buttons).
  virtual void handle_hotkey(AppState& app, std::int64_t virtual_key) = 0;
  // Starts the global hot-key thread; false when it could not start.
  virtual bool spawn_voice_shortcuts(AppState& app, bool keys, bool chat) = 0;
  virtual void stop_voice_shortcuts(AppState& app) = 0;
  // The (keys, chat) flags the running hot-key thread was started with.
  virtual std::optional<std::pair<bool, bool>> voice_shortcut_flags(const AppState& app) = 0;
  virtual void show_hud(AppState& app) = 0;
  virtual void show_quick_panel(AppState& app) = 0;
  virtual PopoutResult show_popout_viewer(AppState& app, const std::string& title) = 0;
  // The content of the settings' overlay page, drawn at the card's width.
  virtual void draw_overlay_settings(AppState& app, float width) = 0;
  virtual void notify_incoming_message(AppState& app, const nlohmann::json& post, std::int64_t room) = 0;
  // The lower-case executable name of the foreground window's process, if any.
  virtual std::optional<std::string> foreground_process_image() = 0;
  // The file dialog of attachments, downloads, sounds and games.
  virtual FileDialog& file_dialog() = 0;
  // The picture on the system clipboard, if any.
  virtual std::optional<RgbaImage> clipboard_image() = 0;
  // The QR code of the authenticator link.
  virtual std::optional<RgbaImage> totp_qr_image(const std::string& secret, const std::string& account) = 0;
};

class AudioControls {
 public:
  virtual ~AudioControls() = default;
  // Opens the microphone and playback of a call.
  virtual VoiceStart start_voice(AppState& app) = 0;
  // Opens the microphone test's devices on the test's own engine: nothing is
  // sent, the encoded voice loops back into that engine's receivers.
  virtual VoiceStart start_mic_test(AppState& app, std::shared_ptr<VoiceEngine> engine) = 0;
  // Checks and decodes a mono Ogg Opus recording of at most `max_seconds`.
  virtual std::optional<std::vector<float>> read_ogg_opus(const std::vector<std::uint8_t>& bytes,
                                                          int max_seconds) = 0;
  // Plays a decoded voice message outside or inside a call.
  virtual void ensure_sound_output(AppState& app, const std::string& media_id, std::vector<float> samples) = 0;
  // Whether a sound clip plays on the output of a voice message.
  virtual bool sound_clip_playing(AppState& app) = 0;
  // The playing voice message, wherever it plays.
  virtual std::optional<ClipProgress> sound_clip_progress(AppState& app) = 0;
  // Stops a playing voice message and closes its output.
  virtual void stop_clip_playback(AppState& app) = 0;
  // A soundboard sound someone played ("sound").
  virtual void play_received_sound(AppState& app, const nlohmann::json& event) = 0;
  // Fills the device name lists when the settings dialog opens.
  virtual void refresh_audio_devices(AppState& app) = 0;
  // Starts the incoming-call melody; none when silenced or without sound.
  virtual std::shared_ptr<RingtoneStream> start_ringtone(AppState& app, bool silenced) = 0;
};

struct Controls {
  std::shared_ptr<CallControls> call;
  std::shared_ptr<ShareControls> share;
  std::shared_ptr<DesktopControls> desktop;
  std::shared_ptr<AudioControls> audio;
};

// The names ("call", "share", "desktop", "audio") of the controls left unset.
std::vector<std::string> missing_controls(const Controls& controls);
