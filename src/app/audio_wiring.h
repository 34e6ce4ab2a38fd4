// Connects the call hooks of the interface to the voice engine's real devices.
#pragma once

// Called once by the client before its record is built; tests keep the
// hooks' silent defaults.
void install_audio_hooks();
