/*
 * Hands the callback to the shared X error code for registration.
 */
#include "platform/display_loss.h"

#include "platform/x_errors.h"

void end_program_on_display_loss(void (*last_words)()) { on_other_x_connection_loss(last_words); }
