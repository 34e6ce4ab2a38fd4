// Per-thread "draw again in N seconds" requests from painters (an animated
// ring, a progress bar). The frame loop takes the earliest one after each
// frame and sleeps until then unless input comes first.
#pragma once

// Keeps the earliest of all requests made since the last take.
void request_repaint_after(double seconds);
// Seconds from now until the earliest requested repaint (0 when already due),
// or a negative number when nothing was requested; clears the request.
double take_repaint_deadline();
