#include "app/audio_wiring.h"

#include "state/app_state.h"
#include "state/services.h"
#include "audio/voice_note.h"
#include "audio/voice_streams.h"
#include "call/received_sounds.h"
#include "call/sound_handles.h"
#include "platform/ptt_keys.h"

void install_audio_hooks(ServiceHooks& services) {
  services.start_voice = [](AppState& app) {
    VoiceStart started;
    UiEventSink sink = app.events;
    std::string error;
    // Set once, before the first encoder thread asks it.
    if (app.voice_engine && !app.voice_engine->ptt_key_down) app.voice_engine->ptt_key_down = make_ptt_key_reader();
    auto voice = start_voice(
        app.voice_engine, app.settings, app.requests, [sink](std::string_view text) { post_ui_error(sink, text); },
        error);
    if (voice) started.streams = std::make_shared<CallStreams>(CallStreams{std::move(voice)});
    else started.error = error.empty() ? "устройства недоступны" : error;
    return started;
  };
  services.read_ogg_opus = [](const std::vector<std::uint8_t>& bytes, int max_seconds) {
    auto read = read_ogg_opus(bytes, max_seconds);
    return read.ok() ? std::optional<std::vector<float>>(std::move(read.get())) : std::nullopt;
  };
  services.ensure_sound_output = [](AppState& app, const std::string& clip_id, std::vector<float> samples) {
    ensure_sound_output(app, system_audio_host(), clip_id, std::move(samples));
  };
  services.sound_clip_playing = [](AppState& app) { return sound_output_playing(app); };
  services.sound_clip_progress = [](AppState& app) -> std::optional<ClipProgress> {
    auto playing = playing_sound_clip(app);
    if (!playing) return std::nullopt;
    return ClipProgress{playing->id, playing->position_s, playing->length_s};
  };
  services.play_received_sound = [](AppState& app, const nlohmann::json& event) { play_received_sound(app, event); };
  services.start_ringtone = [](AppState& app, bool silenced) {
    start_call_ringtone(app, system_audio_host(), silenced);
    return app.ringtone;
  };
  services.start_mic_test = [](AppState& app, SharedVoiceEngine engine) {
    VoiceStart started;
    UiEventSink sink = app.events;
    std::string error;
    // No request queue: the test sends nothing and hears itself.
    auto voice = start_voice(
        std::move(engine), app.settings, CommandSender{}, [sink](std::string_view text) { post_ui_error(sink, text); },
        error);
    if (voice) started.streams = std::make_shared<CallStreams>(CallStreams{std::move(voice)});
    else started.error = error.empty() ? "устройства недоступны" : error;
    return started;
  };
}
