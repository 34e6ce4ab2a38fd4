// Opens a web address in the user's default browser.
#pragma once

#include <string_view>

// Starts the desktop's opener with the address as its only argument (never
// through a shell) and returns at once; the program is reaped in the
// background. Only http and https addresses are opened: anything else could
// make the opener start a local program or open a file. False when the
// address is refused or the opener could not be started.
bool open_url(std::string_view url);

// The same with another opener program (looked up on PATH when it has no
// slash); tests pass a stand-in here.
bool open_url_with(const char* program, std::string_view url);

// Whether open_url would hand this address to the opener.
bool is_openable_url(std::string_view url);
