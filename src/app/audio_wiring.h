// Connects the call hooks of the interface to the voice engine's real devices.
#pragma once

#include <memory>

#include "audio/voice_streams.h"
#include "state/services.h"

// The record holds the call's devices behind this name; dropping it stops the
// engine's session and then the devices.
struct CallStreams {
  std::unique_ptr<VoiceStreams> voice;
};

// Called by the client on the services it hands to the record's builder;
// tests keep the hooks' silent defaults.
void install_audio_hooks(ServiceHooks& services);
