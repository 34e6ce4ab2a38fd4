// Connects the shell's sharing hooks to the share sessions and the capture
// source lists.
#pragma once

#include "state/services.h"

// Called by the client on the services it hands to the record's builder;
// tests keep the hooks' silent defaults unless they install these.
void install_share_hooks(ServiceHooks& services);

struct AppState;
// Replaces the record's monitor list: "Экран {n}   ·   {w} × {h}" and the work area.
void list_monitors(AppState& app);
