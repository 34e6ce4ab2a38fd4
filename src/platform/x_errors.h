// Xlib's default error handler ends the process, and SDL's safety net calls
// it. Code with an X connection of its own installs this non-fatal handler
// first: an error is recorded for the connection it came from, and a window
// that vanished or a key that another program grabbed stays an ordinary
// outcome of the request that met it.
//
// A broken connection (the X server went away with the desktop session) is
// worse: Xlib then ends the process from whichever thread met the break,
// while the others still run. The program's own connections survive it: the
// thread goes on and each later request on that display fails at once. A
// break of any other connection (the toolkit's, under the main window) runs
// the program's last words instead, which end it in order.
#pragma once

#include <X11/Xlib.h>

// Calls XInitThreads and installs the handlers; once per process, any thread.
void install_x_error_handler();

// The error code of the last X error on `display` since the last call
// (Success when none), and forgets it. Call after XSync.
int take_x_error(Display* display);

// Keeps a break of `display`'s connection from ending the process; call
// right after opening it.
void survive_x_connection_loss(Display* display);
// Whether `display`'s connection broke.
bool x_connection_lost(Display* display);
// Forgets what is recorded for `display`; call before closing it.
void forget_x_connection(Display* display);
// What runs when a connection not passed to survive_x_connection_loss
// breaks, on the thread that met the break; it must not return (Xlib would
// end the process right after it).
void on_other_x_connection_loss(void (*last_words)());
