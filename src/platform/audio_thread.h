// Starting the named worker threads of the audio engine with a stack size of
// their own (the codec and filters use deep frames).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// Starts a detached thread that runs `body`; false with `error` set when it
// could not be started.
bool start_detached_thread(const char* name, std::size_t stack_bytes, std::function<void()> body, std::string& error);

// A named thread that can be waited for. join() returns once the body has
// returned and the thread is gone; a thread still running when its handle
// goes is joined then.
class JoinableThread {
 public:
  JoinableThread();
  ~JoinableThread();
  JoinableThread(JoinableThread&&) noexcept;
  JoinableThread& operator=(JoinableThread&&) noexcept;
  bool joinable() const { return handle_ != nullptr; }
  void join();

  struct Handle;
  explicit JoinableThread(std::unique_ptr<Handle> handle);

 private:
  std::unique_ptr<Handle> handle_;
};

// Starts a joinable thread that runs `body`; an empty handle with `error` set
// when it could not be started.
JoinableThread start_joinable_thread(const char* name, std::size_t stack_bytes, std::function<void()> body,
                                     std::string& error);
