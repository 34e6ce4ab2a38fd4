#pragma once

struct NativeOptions;

// The process entry: one instance per user, then the main window until it closes.
int client_main(int argc, char** argv);
NativeOptions main_window_options();
