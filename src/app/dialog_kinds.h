// Every dialog kind's body built outside the dialog layer, registered in the
// record by its builder before the first frame.
#pragma once

struct AppState;

void register_dialog_kinds(AppState& app);
