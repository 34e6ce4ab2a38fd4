#include "platform/x_errors.h"

#include <map>
#include <mutex>

namespace {
std::mutex errors_lock;
std::map<Display*, int>& recorded_errors() {
  static std::map<Display*, int> errors;
  return errors;
}

int record_x_error(Display* display, XErrorEvent* error) {
  std::lock_guard held(errors_lock);
  recorded_errors()[display] = error->error_code;
  return 0;
}
}  // namespace

void install_x_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(record_x_error);
  });
}

int take_x_error(Display* display) {
  std::lock_guard held(errors_lock);
  auto it = recorded_errors().find(display);
  if (it == recorded_errors().end()) return Success;
  int code = it->second;
  recorded_errors().erase(it);
  return code;
}
