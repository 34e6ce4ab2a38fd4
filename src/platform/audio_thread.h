// Starting the named worker threads of the audio engine with a stack size of
// their own (the codec and filters use deep frames).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Starts a detached thread that runs `body`; false with `error` set when it
// could not be started.
bool start_detached_thread(const char* name, std::size_t stack_bytes, std::function<void()> body, std::string& error);
