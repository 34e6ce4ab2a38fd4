#include "app/audio_wiring.h"

#include "state/app_state.h"
#include "state/services.h"
#include "audio/voice_streams.h"

// The record holds the call's devices behind this name; dropping it stops the
// engine's session and then the devices.
struct CallStreams {
  std::unique_ptr<VoiceStreams> voice;
};

void install_audio_hooks(ServiceHooks& services) {
  services.start_voice = [](AppState& app) {
    VoiceStart started;
    UiEventSink sink = app.events;
    std::string error;
    auto voice = start_voice(
        app.voice_engine, app.settings, app.requests, [sink](std::string_view text) { post_ui_error(sink, text); },
        error);
    if (voice) started.streams = std::make_shared<CallStreams>(CallStreams{std::move(voice)});
    else started.error = error.empty() ? "устройства недоступны" : error;
    return started;
  };
}
