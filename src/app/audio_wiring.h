// Connects the call hooks of the interface to the voice engine's real devices.
#pragma once

#include "state/services.h"

// Called by the client on the services it hands to the record's builder;
// tests keep the hooks' silent defaults.
void install_audio_hooks(ServiceHooks& services);
