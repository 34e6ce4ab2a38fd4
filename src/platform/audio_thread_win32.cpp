#include "platform/audio_thread.h"

#include <windows.h>
#include <process.h>

#include <memory>
#include <system_error>

#include "platform/win32_text.h"

namespace {
struct Start {
  std::wstring name;
  std::function<void()> body;
};

unsigned __stdcall run(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  name_this_thread(start->name);
  start->body();
  return 0;
}
}  // namespace

bool start_detached_thread(const char* name, std::size_t stack_bytes, std::function<void()> body, std::string& error) {
  auto* start = new Start{utf8_to_wide(name ? name : ""), std::move(body)};
  // The C runtime's thread start, so that the runtime's per-thread state is set up.
  const std::uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run, start,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) {
    delete start;
    error = std::system_category().message(static_cast<int>(GetLastError()));
    return false;
  }
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

struct JoinableThread::Handle {
  HANDLE thread;
};

JoinableThread::JoinableThread() = default;
JoinableThread::JoinableThread(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
JoinableThread::JoinableThread(JoinableThread&&) noexcept = default;
JoinableThread& JoinableThread::operator=(JoinableThread&& other) noexcept {
  if (this != &other) {
    join();
    handle_ = std::move(other.handle_);
  }
  return *this;
}
JoinableThread::~JoinableThread() { join(); }

void JoinableThread::join() {
  if (!handle_) return;
  WaitForSingleObject(handle_->thread, INFINITE);
  CloseHandle(handle_->thread);
  handle_.reset();
}

JoinableThread start_joinable_thread(const char* name, std::size_t stack_bytes, std::function<void()> body,
                                     std::string& error) {
  auto* start = new Start{utf8_to_wide(name ? name : ""), std::move(body)};
  const std::uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run, start,
                                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) {
    delete start;
    error = std::system_category().message(static_cast<int>(GetLastError()));
    return {};
  }
  return JoinableThread(std::make_unique<JoinableThread::Handle>(JoinableThread::Handle{reinterpret_cast<HANDLE>(thread)}));
}
