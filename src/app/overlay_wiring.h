// Connects the overlay windows of the interface to the shell's extra OS
// windows: the in-game card, the quick-access panel, the pop-out stream
// viewer and the overlay page of the settings window.
#pragma once

#include <memory>

#include "state/services.h"

class ExtraWindowHost;

void install_overlay_hooks(ServiceHooks& services, std::shared_ptr<ExtraWindowHost> host);
