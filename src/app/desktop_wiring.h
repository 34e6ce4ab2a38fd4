// Connects the desktop hooks of the interface to the real desktop: message
// notifications over the session bus, the global hot keys and the focused
// window's program on the X display.
#pragma once

#include "state/services.h"

// Called by the client on the services it hands to the record's builder;
// tests keep the hooks' silent defaults.
void install_desktop_hooks(ServiceHooks& services);
