#include "platform/display_loss.h"

// A Windows desktop ends by closing the program's windows, which the shell
// already answers.
void end_program_on_display_loss(void (*)()) {}
