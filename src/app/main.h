#pragma once

#include <memory>

struct NativeOptions;
struct ShellContext;
class ShellApp;

// The process entry: one instance per user, then the main window until it closes.
int client_main(int argc, char** argv);
NativeOptions main_window_options();
// The client's application on the given shell: the record with the real network.
std::unique_ptr<ShellApp> create_client(ShellContext& shell);
