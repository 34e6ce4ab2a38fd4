// The audio control of the product: the call's and the microphone test's
// devices, voice messages, soundboard sounds and the ringtone on the
// system's audio host.
#pragma once

#include <memory>

#include "audio/voice_streams.h"
#include "state/controls.h"

// The record holds the call's devices behind this name; dropping it stops the
// engine's session and then the devices.
struct CallStreams {
  std::unique_ptr<VoiceStreams> voice;
};

std::shared_ptr<AudioControls> make_audio_controls();
