// The end of the desktop session under the running program: the X server
// goes away and every connection to it breaks. Left alone, Xlib would end
// the process from inside the toolkit while the program's other threads
// still run; the shell ends it in order instead.
#pragma once

// From now on a break of the toolkit's display connections runs
// `last_words` on the thread that met it; it must end the process (it must
// not return). The program's own connections of the platform layer survive
// a break by themselves.
void end_program_on_display_loss(void (*last_words)());
