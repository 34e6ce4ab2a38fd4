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
