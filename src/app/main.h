#pragma once

#include <memory>

struct BuildContext;
struct NativeOptions;
struct ShellContext;
class ShellApp;

// The process entry: one instance per user, then the main window until it closes.
int client_main(int argc, char** argv);
NativeOptions main_window_options();
// What the client's record is built from on the given shell: the product's
// controls, the shell's hooks and textures, and the real network.
BuildContext client_build_context(const ShellContext& shell);
// The client's application on the given shell: the record with the real network.
std::unique_ptr<ShellApp> create_client(ShellContext& shell);
