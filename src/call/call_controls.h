// The call control of the product: the call view, ringing and the watched
// streams, as the other subsystems ask for them.
#pragma once

#include <memory>

#include "state/controls.h"

std::shared_ptr<CallControls> make_call_controls();
