/*
 * Connects the AudioControls interface to the functions that open devices and play sound on the
 * system's audio host. The class has no fields: streams, clips and the ringtone are reached
 * through the AppState passed to each call. Calls and microphone tests share open_voice and differ
 * in the engine and the command queue they hand it.
 */
#include "app/audio_wiring.h"

#include "state/actions.h"
#include "state/app_state.h"
#include "state/dialog_state.h"
#include "audio/voice_note.h"
#include "audio/voice_streams.h"
#include "call/received_sounds.h"
#include "call/sound_handles.h"
#include "platform/ptt_keys.h"

namespace {
// Reports failure in the result: either `streams` is set, or `error` holds a text that is not
// empty, with a general one standing in when start_voice gave none.
VoiceStart open_voice(AppState& app, SharedVoiceEngine engine, CommandSender requests) {
  VoiceStart started;
  // The error callback captures its own copy of the sink, not a reference to `app`, so it does not
  // depend on this call's locals if the streams invoke it later.
  UiEventSink sink = app.events;
  std::string error;
  auto voice = start_voice(
      std::move(engine), app.settings, std::move(requests),
      [sink](std::string_view text) { post_ui_error(sink, text); }, error);
  // The shared record owns the streams through its unique_ptr, so they are released when its last
  // holder lets go.
  if (voice) started.streams = std::make_shared<CallStreams>(CallStreams{std::move(voice)});
  else started.error = error.empty() ? "устройства недоступны" : error;
  return started;
}

class LiveAudioControls final : public AudioControls {
 public:
  // The key reader goes on the app's shared engine and is made only if none is set, so later calls
  // keep the first one.
  VoiceStart start_voice(AppState& app) override {
    // Set once, before the first encoder thread asks it.
    if (app.voice_engine && !app.voice_engine->ptt_key_down) app.voice_engine->ptt_key_down = make_ptt_key_reader();
    return open_voice(app, app.voice_engine, app.requests);
  }
  // Uses the engine the caller supplies, so the test leaves app.voice_engine alone and installs no
  // key reader.
  VoiceStart start_mic_test(AppState& app, std::shared_ptr<VoiceEngine> engine) override {
    // No request queue: the test sends nothing and hears itself.
    return open_voice(app, std::move(engine), CommandSender{});
  }
  std::optional<std::vector<float>> read_ogg_opus(const std::vector<std::uint8_t>& bytes, int max_seconds) override {
    // The leading :: is required: without it the name would find this member function, which would
    // call itself without end.
    auto read = ::read_ogg_opus(bytes, max_seconds);
    // The reason for a failed read is dropped here; the caller only learns that there are no
    // samples.
    return read.ok() ? std::optional<std::vector<float>>(std::move(read.get())) : std::nullopt;
  }
  void ensure_sound_output(AppState& app, const std::string& clip_id, std::vector<float> samples) override {
    ::ensure_sound_output(app, system_audio_host(), clip_id, std::move(samples));
  }
  bool sound_clip_playing(AppState& app) override { return sound_output_playing(app); }
  std::optional<ClipProgress> sound_clip_progress(AppState& app) override {
    auto playing = playing_sound_clip(app);
    if (!playing) return std::nullopt;
    return ClipProgress{playing->id, playing->position_s, playing->length_s};
  }
  void stop_clip_playback(AppState& app) override { stop_voice_message(app); }
  void play_received_sound(AppState& app, const nlohmann::json& event) override { ::play_received_sound(app, event); }
  void refresh_audio_devices(AppState& app) override { refresh_audio_device_names(app, system_audio_host()); }
  // start_call_ringtone leaves its stream in app.ringtone, and the caller receives shared
  // ownership of that same stream.
  std::shared_ptr<RingtoneStream> start_ringtone(AppState& app, bool silenced) override {
    start_call_ringtone(app, system_audio_host(), silenced);
    return app.ringtone;
  }
};
}  // namespace

std::shared_ptr<AudioControls> make_audio_controls() { return std::make_shared<LiveAudioControls>(); }
