#include "platform/audio_thread.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* run(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  // Linux limits thread names to 15 characters.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  return nullptr;
}

}  // namespace

bool start_detached_thread(const char* name, std::size_t stack_bytes, std::function<void()> body, std::string& error) {
  pthread_attr_t attr;
  if (int r = pthread_attr_init(&attr); r != 0) {
    error = std::strerror(r);
    return false;
  }
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* start = new Start{name, std::move(body)};
  pthread_t thread;
  int r = pthread_create(&thread, &attr, run, start);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    delete start;
    error = std::strerror(r);
    return false;
  }
  return true;
}

struct JoinableThread::Handle {
  pthread_t thread;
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
  pthread_join(handle_->thread, nullptr);
  handle_.reset();
}

JoinableThread start_joinable_thread(const char* name, std::size_t stack_bytes, std::function<void()> body,
                                     std::string& error) {
  pthread_attr_t attr;
  if (int r = pthread_attr_init(&attr); r != 0) {
    error = std::strerror(r);
    return {};
  }
  pthread_attr_setstacksize(&attr, stack_bytes);
  auto* start = new Start{name, std::move(body)};
  auto handle = std::make_unique<JoinableThread::Handle>();
  int r = pthread_create(&handle->thread, &attr, run, start);
  pthread_attr_destroy(&attr);
  if (r != 0) {
    delete start;
    error = std::strerror(r);
    return {};
  }
  return JoinableThread(std::move(handle));
}
