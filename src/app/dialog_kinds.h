// Every dialog kind's body, registered with the dialog layer once, before the
// first frame. Registration is explicit: a static registrar in a library's
// object file would be dropped by the linker when nothing else uses it.
#pragma once

void register_dialog_kinds();
