// The desktop control of the product: message notifications over the
// session bus, the global hot keys, the focused window's program, the
// overlay windows on the shell's extra windows, the system's file dialog
// and clipboard, and the authenticator's QR code.
#pragma once

#include <memory>

#include "state/controls.h"

class ExtraWindowHost;

// Without a host (a headless record) the overlay windows do not open.
std::shared_ptr<DesktopControls> make_desktop_controls(std::shared_ptr<ExtraWindowHost> host);
