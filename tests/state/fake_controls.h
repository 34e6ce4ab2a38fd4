// Fakes of the record's four controls for tests: every operation is a
// function a test may replace, doing what a record without the subsystem
// would (nothing happens, nothing is found); the call's operations may fall
// back on the product's call control instead. `install_fake_controls` fills
// a build context; `fakes_of` reaches them from the built record.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_dialog.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/controls.h"

// One object is shared by all four fake controls, which look a function up at the moment of each
// call. Replacing one therefore takes effect at once, even after the record has been built. Apart
// from the call's operations, the functions are called without a check for emptiness, so a test
// should assign a working function and not an empty one.
struct ControlFakes {
  // ---- call ----
  // Unset: the product's call control when a test gives one here, else nothing.
  std::shared_ptr<CallControls> real_call;
  // These stay empty on purpose: an empty function tells Call::act to try real_call, and to do
  // nothing if that is missing too.
  std::function<void(AppState&)> open_call_view, leave_call_view, leave_full_screen, toggle_camera,
      update_camera_subscriptions, send_decline_call, watch_stream, stop_screen_share;
  // If this is unset and there is no real_call, the answer is the record's own call_room.
  std::function<std::int64_t(const AppState&)> voice_room_of_call;
  std::function<void(AppState&, const Json&)> ring_incoming_call;
  // Unset and without the product's control: the watched streams are forgotten.
  std::function<void(AppState&)> stop_watching;
  // ---- share ----
  std::function<std::optional<CaptureFlags>(const CaptureSession&)> capture_flags = [](const CaptureSession&) {
    // No flags. A test that needs a running share replaces this function as well as setting the
    // session.
    return std::optional<CaptureFlags>{};
  };
  std::function<void(CaptureSession&)> request_key_frame = [](CaptureSession&) {};
  std::function<std::pair<std::string, std::string>(const CaptureSession&)> capture_labels = [](const CaptureSession&) {
    return std::pair<std::string, std::string>{};
  };
  std::function<std::optional<RgbaImage>(CaptureSession&, bool)> take_preview_frame = [](CaptureSession&, bool) {
    return std::optional<RgbaImage>{};
  };
  // The result is always false here, whatever value is passed in.
  std::function<bool(CaptureSession&, bool)> set_has_viewers = [](CaptureSession&, bool) { return false; };
  std::function<void(CaptureSession&)> set_pressure = [](CaptureSession&) {};
  std::function<void(CaptureSession&, bool)> set_share_paused = [](CaptureSession&, bool) {};
  std::function<void(AppState&)> list_capture_sources = [](AppState&) {};
  // -1 means that no kind is known for the source.
  std::function<int(const ShareSource&)> share_source_kind = [](const ShareSource&) { return -1; };
  std::function<void(AppState&)> list_monitors = [](AppState&) {};
  // ---- desktop ----
  std::function<void(AppState&, std::int64_t)> handle_hotkey = [](AppState&, std::int64_t) {};
  // False says that no shortcuts were started, and hotkey_thread is left untouched.
  std::function<bool(AppState&, bool, bool)> spawn_voice_shortcuts = [](AppState&, bool, bool) { return false; };
  // Unlike its neighbours this one changes the record: it releases hotkey_thread, so the record
  // doesn't go on holding a thread after a stop.
  std::function<void(AppState&)> stop_voice_shortcuts = [](AppState& app) { app.hotkey_thread.reset(); };
  std::function<std::optional<std::pair<bool, bool>>(const AppState&)> voice_shortcut_flags = [](const AppState&) {
    return std::optional<std::pair<bool, bool>>{};
  };
  std::function<void(AppState&)> show_hud = [](AppState&) {};
  std::function<void(AppState&)> show_quick_panel = [](AppState&) {};
  std::function<PopoutResult(AppState&, const std::string&)> show_popout_viewer = [](AppState&, const std::string&) {
    return PopoutResult{};
  };
  std::function<void(AppState&, float)> draw_overlay_settings = [](AppState&, float) {};
  std::function<void(AppState&, const Json&, std::int64_t)> notify_incoming_message = [](AppState&, const Json&,
                                                                                         std::int64_t) {};
  // No foreground process is reported, so a test doesn't depend on what happens to run on the
  // machine.
  std::function<std::optional<std::string>()> foreground_process_image = [] { return std::optional<std::string>{}; };
  // None: every pick is cancelled.
  std::shared_ptr<FileDialog> file_dialog;
  // The real clipboard is never read; a test that pastes a picture supplies it here.
  std::function<std::optional<RgbaImage>()> clipboard_image = [] { return std::optional<RgbaImage>{}; };
  std::function<std::optional<RgbaImage>(const std::string&, const std::string&)> totp_qr_image =
      [](const std::string&, const std::string&) { return std::optional<RgbaImage>{}; };
  // ---- audio ----
  std::function<VoiceStart(AppState&)> start_voice = [](AppState&) { return VoiceStart{}; };
  // The engine arrives as a shared pointer by value, so a replacement may keep it beyond the call.
  std::function<VoiceStart(AppState&, std::shared_ptr<VoiceEngine>)> start_mic_test =
      [](AppState&, std::shared_ptr<VoiceEngine>) { return VoiceStart{}; };
  // An empty optional stands for bytes that can't be read; a test that needs sound returns its own
  // samples.
  std::function<std::optional<std::vector<float>>(const std::vector<std::uint8_t>&, int)> read_ogg_opus =
      [](const std::vector<std::uint8_t>&, int) { return std::optional<std::vector<float>>{}; };
  std::function<void(AppState&, const std::string&, std::vector<float>)> ensure_sound_output =
      [](AppState&, const std::string&, std::vector<float>) {};
  // This answer is fixed and independent of sound_clip_progress below, so a test that wants the
  // two to agree replaces this one.
  std::function<bool(AppState&)> sound_clip_playing = [](AppState&) { return false; };
  // By default: what the shared engine plays; a clip played to its end is over.
  std::function<std::optional<ClipProgress>(AppState&)> sound_clip_progress =
      [](AppState& app) -> std::optional<ClipProgress> {
    // Without an engine there can't be a clip, and there is no lock to take either.
    if (!app.voice_engine) return std::nullopt;
    // Held until the function returns, so the position and the samples in the result belong to the
    // same clip.
    std::lock_guard held(app.voice_engine->lock);
    auto& clip = app.voice_engine->clip;
    if (!clip) return std::nullopt;
    // Asking for the progress also clears a finished clip, so a second call finds none. A clip
    // without samples counts as finished at once, since 0 >= 0.
    if (clip->position >= clip->samples.size()) {
      clip.reset();
      return std::nullopt;
    }
    // Samples per second, as a double so that the divisions keep their fractions: position 24000
    // of 48000 samples gives 0.5 of 1.0 seconds.
    constexpr double rate = 48000.0;
    return ClipProgress{clip->id, clip->position / rate, clip->samples.size() / rate};
  };
  // The default is the product's own function, so stopping really acts on the record.
  std::function<void(AppState&)> stop_clip_playback = stop_voice_message;
  std::function<void(AppState&, const Json&)> play_received_sound = [](AppState&, const Json&) {};
  std::function<void(AppState&)> refresh_audio_devices = [](AppState&) {};
  // A null stream means that no ringtone is playing, whatever the flag says.
  std::function<std::shared_ptr<RingtoneStream>(AppState&, bool)> start_ringtone = [](AppState&, bool) {
    return std::shared_ptr<RingtoneStream>();
  };
};

namespace fake_controls_detail {
// Answers every question the way a user does who closes the dialog: no path for one file, an empty
// list for several. It opens no window, so a test can't hang on it.
class CancellingFileDialog final : public FileDialog {
 public:
  std::optional<std::string> open_file(const std::string&, const std::optional<FileDialogFilter>&) override {
    return std::nullopt;
  }
  std::vector<std::string> open_files(const std::string&) override { return {}; }
  std::optional<std::string> save_file(const std::string&, const std::string&) override { return std::nullopt; }
};

// The common base by which fakes_of recognises a fake control. The four control interfaces are
// unrelated to it, so a dynamic_cast has to cross from one base of the object to the other.
struct HoldsFakes {
  explicit HoldsFakes(std::shared_ptr<ControlFakes> f) : fakes(std::move(f)) {}
  virtual ~HoldsFakes() = default;
  std::shared_ptr<ControlFakes> fakes;
};

// Each operation tries three things in order: the test's function, then the product's control in
// real_call, then a default that for most operations is nothing.
class Call final : public CallControls, public HoldsFakes {
 public:
  using HoldsFakes::HoldsFakes;
  void open_call_view(AppState& app) override { act(fakes->open_call_view, &CallControls::open_call_view, app); }
  void leave_call_view(AppState& app) override { act(fakes->leave_call_view, &CallControls::leave_call_view, app); }
  void leave_full_screen(AppState& app) override {
    act(fakes->leave_full_screen, &CallControls::leave_full_screen, app);
  }
  void toggle_camera(AppState& app) override { act(fakes->toggle_camera, &CallControls::toggle_camera, app); }
  void update_camera_subscriptions(AppState& app) override {
    act(fakes->update_camera_subscriptions, &CallControls::update_camera_subscriptions, app);
  }
  std::int64_t voice_room_of_call(const AppState& app) override {
    // Written out because act handles only operations that return nothing. The last resort is
    // call_room, so a record without a real call control still reports the room it is in.
    if (fakes->voice_room_of_call) return fakes->voice_room_of_call(app);
    return fakes->real_call ? fakes->real_call->voice_room_of_call(app) : app.call_room;
  }
  void ring_incoming_call(AppState& app, const Json& event) override {
    // The event is a second argument that act's signature has no place for, so the same order is
    // repeated here.
    if (fakes->ring_incoming_call) fakes->ring_incoming_call(app, event);
    else if (fakes->real_call) fakes->real_call->ring_incoming_call(app, event);
  }
  void send_decline_call(AppState& app) override {
    act(fakes->send_decline_call, &CallControls::send_decline_call, app);
  }
  void watch_stream(AppState& app) override { act(fakes->watch_stream, &CallControls::watch_stream, app); }
  void stop_watching(AppState& app) override {
    // The watched streams are forgotten only if neither a fake nor the real control exists. With
    // either of them, act passes the whole job on and nothing is cleared here.
    if (!fakes->stop_watching && !fakes->real_call) forget_watched_streams(app);
    else act(fakes->stop_watching, &CallControls::stop_watching, app);
  }
  void stop_screen_share(AppState& app) override {
    act(fakes->stop_screen_share, &CallControls::stop_screen_share, app);
  }

 private:
  // `real` names the operation on the interface, but calling it through the pointer is still a
  // virtual call, so the override in real_call runs. The get() is needed because shared_ptr has no
  // ->* operator.
  void act(const std::function<void(AppState&)>& fake, void (CallControls::*real)(AppState&), AppState& app) {
    if (fake) fake(app);
    else if (fakes->real_call) (fakes->real_call.get()->*real)(app);
  }
};

// Passes every call straight to the matching function; the defaults in ControlFakes make that work
// without any setup.
class Share final : public ShareControls, public HoldsFakes {
 public:
  using HoldsFakes::HoldsFakes;
  std::optional<CaptureFlags> capture_flags(const CaptureSession& s) override { return fakes->capture_flags(s); }
  void request_key_frame(CaptureSession& s) override { fakes->request_key_frame(s); }
  std::pair<std::string, std::string> capture_labels(const CaptureSession& s) override {
    return fakes->capture_labels(s);
  }
  std::optional<RgbaImage> take_preview_frame(CaptureSession& s, bool focused) override {
    return fakes->take_preview_frame(s, focused);
  }
  bool set_has_viewers(CaptureSession& s, bool has) override { return fakes->set_has_viewers(s, has); }
  void set_pressure(CaptureSession& s) override { fakes->set_pressure(s); }
  void set_share_paused(CaptureSession& s, bool paused) override { fakes->set_share_paused(s, paused); }
  void list_capture_sources(AppState& app) override { fakes->list_capture_sources(app); }
  int share_source_kind(const ShareSource& source) override { return fakes->share_source_kind(source); }
  void list_monitors(AppState& app) override { fakes->list_monitors(app); }
};

// Forwards like Share, except for the file dialog, which is an object and not a function.
class Desktop final : public DesktopControls, public HoldsFakes {
 public:
  using HoldsFakes::HoldsFakes;
  void handle_hotkey(AppState& app, std::int64_t key) override { fakes->handle_hotkey(app, key); }
  bool spawn_voice_shortcuts(AppState& app, bool keys, bool chat) override {
    return fakes->spawn_voice_shortcuts(app, keys, chat);
  }
  void stop_voice_shortcuts(AppState& app) override { fakes->stop_voice_shortcuts(app); }
  std::optional<std::pair<bool, bool>> voice_shortcut_flags(const AppState& app) override {
    return fakes->voice_shortcut_flags(app);
  }
  void show_hud(AppState& app) override { fakes->show_hud(app); }
  void show_quick_panel(AppState& app) override { fakes->show_quick_panel(app); }
  PopoutResult show_popout_viewer(AppState& app, const std::string& title) override {
    return fakes->show_popout_viewer(app, title);
  }
  void draw_overlay_settings(AppState& app, float width) override { fakes->draw_overlay_settings(app, width); }
  void notify_incoming_message(AppState& app, const Json& post, std::int64_t room) override {
    fakes->notify_incoming_message(app, post, room);
  }
  std::optional<std::string> foreground_process_image() override { return fakes->foreground_process_image(); }
  // The caller gets a reference, so the dialog must outlive its use. The default is a member of
  // this control for that reason, and a test's own dialog is kept alive by the pointer in the
  // fakes for as long as it isn't replaced.
  FileDialog& file_dialog() override { return fakes->file_dialog ? *fakes->file_dialog : cancelling_; }
  std::optional<RgbaImage> clipboard_image() override { return fakes->clipboard_image(); }
  std::optional<RgbaImage> totp_qr_image(const std::string& secret, const std::string& account) override {
    return fakes->totp_qr_image(secret, account);
  }

 private:
  CancellingFileDialog cancelling_;
};

// Forwards like Share. Arguments taken by value are moved on, so sample vectors aren't copied a
// second time.
class Audio final : public AudioControls, public HoldsFakes {
 public:
  using HoldsFakes::HoldsFakes;
  VoiceStart start_voice(AppState& app) override { return fakes->start_voice(app); }
  VoiceStart start_mic_test(AppState& app, std::shared_ptr<VoiceEngine> engine) override {
    return fakes->start_mic_test(app, std::move(engine));
  }
  std::optional<std::vector<float>> read_ogg_opus(const std::vector<std::uint8_t>& bytes, int max_seconds) override {
    return fakes->read_ogg_opus(bytes, max_seconds);
  }
  void ensure_sound_output(AppState& app, const std::string& id, std::vector<float> samples) override {
    fakes->ensure_sound_output(app, id, std::move(samples));
  }
  bool sound_clip_playing(AppState& app) override { return fakes->sound_clip_playing(app); }
  std::optional<ClipProgress> sound_clip_progress(AppState& app) override { return fakes->sound_clip_progress(app); }
  void stop_clip_playback(AppState& app) override { fakes->stop_clip_playback(app); }
  void play_received_sound(AppState& app, const Json& event) override { fakes->play_received_sound(app, event); }
  void refresh_audio_devices(AppState& app) override { fakes->refresh_audio_devices(app); }
  std::shared_ptr<RingtoneStream> start_ringtone(AppState& app, bool silenced) override {
    return fakes->start_ringtone(app, silenced);
  }
};
}  // namespace fake_controls_detail

// Puts fakes into every control of `controls` and returns them.
inline std::shared_ptr<ControlFakes> install_fake_controls(Controls& controls) {
  // All four controls get the same object, so it doesn't matter through which of them fakes_of
  // later finds it. Whatever the four slots held before is replaced, so a product control has to
  // be put in after this call.
  auto fakes = std::make_shared<ControlFakes>();
  controls.call = std::make_shared<fake_controls_detail::Call>(fakes);
  controls.share = std::make_shared<fake_controls_detail::Share>(fakes);
  controls.desktop = std::make_shared<fake_controls_detail::Desktop>(fakes);
  controls.audio = std::make_shared<fake_controls_detail::Audio>(fakes);
  return fakes;
}

// The fakes of a record built with `install_fake_controls`, found through
// whichever of its controls is still a fake.
inline ControlFakes& fakes_of(AppState& app) {
  using namespace fake_controls_detail;
  // A test may have put a product control into some of the slots, so they are tried one after
  // another. A dynamic_cast gives null both for an empty slot and for a control that isn't a fake,
  // and the search moves on to the next.
  const HoldsFakes* holder = dynamic_cast<const HoldsFakes*>(app.controls.audio.get());
  if (!holder) holder = dynamic_cast<const HoldsFakes*>(app.controls.desktop.get());
  if (!holder) holder = dynamic_cast<const HoldsFakes*>(app.controls.share.get());
  if (!holder) holder = dynamic_cast<const HoldsFakes*>(app.controls.call.get());
  // Requires that at least one of the four slots still holds a fake. The reference stays valid as
  // long as some control, or the pointer returned by install_fake_controls, keeps the object
  // alive.
  return *holder->fakes;
}
