// Xlib's default error handler ends the process, and SDL's safety net calls
// it. Code with an X connection of its own installs this non-fatal handler
// first: an error is recorded for the connection it came from, and a window
// that vanished or a key that another program grabbed stays an ordinary
// outcome of the request that met it.
#pragma once

#include <X11/Xlib.h>

// Calls XInitThreads and installs the handler; once per process, any thread.
void install_x_error_handler();

// The error code of the last X error on `display` since the last call
// (Success when none), and forgets it. Call after XSync.
int take_x_error(Display* display);
