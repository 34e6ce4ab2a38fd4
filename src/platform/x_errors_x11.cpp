#include "platform/x_errors.h"

#include <map>
#include <mutex>
#include <set>

namespace {
struct XConnectionRecords {
  std::mutex lock;
  std::map<Display*, int> errors;
  std::set<Display*> lost;
  std::set<Display*> surviving;  // the program's own connections
  void (*last_words)() = nullptr;
};

// Xlib's process-wide handlers carry no data of their own: what they record
// is kept for the whole process.
XConnectionRecords g_records;
XConnectionRecords& records() { return g_records; }

int record_x_error(Display* display, XErrorEvent* error) {
  std::lock_guard held(records().lock);
  records().errors[display] = error->error_code;
  return 0;
}

// Xlib calls this first when a connection breaks, then the display's exit
// handler; neither prints nor ends anything here.
int record_x_io_error(Display* display) {
  void (*last_words)() = nullptr;
  {
    std::lock_guard held(records().lock);
    records().lost.insert(display);
    if (!records().surviving.count(display)) last_words = records().last_words;
  }
  if (last_words) last_words();
  return 0;
}

void stay_after_x_io_error(Display* display, void*) {
  std::lock_guard held(records().lock);
  records().lost.insert(display);
}
}  // namespace

void install_x_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(record_x_error);
    XSetIOErrorHandler(record_x_io_error);
  });
}

int take_x_error(Display* display) {
  std::lock_guard held(records().lock);
  auto it = records().errors.find(display);
  if (it == records().errors.end()) return Success;
  int code = it->second;
  records().errors.erase(it);
  return code;
}

void survive_x_connection_loss(Display* display) {
  if (!display) return;
  install_x_error_handler();
  // A toolkit may have put its own handler in place since.
  XSetIOErrorHandler(record_x_io_error);
  {
    std::lock_guard held(records().lock);
    records().surviving.insert(display);
  }
  XSetIOErrorExitHandler(display, stay_after_x_io_error, nullptr);
}

bool x_connection_lost(Display* display) {
  std::lock_guard held(records().lock);
  return records().lost.count(display) != 0;
}

void forget_x_connection(Display* display) {
  std::lock_guard held(records().lock);
  records().errors.erase(display);
  records().lost.erase(display);
  records().surviving.erase(display);
}

void on_other_x_connection_loss(void (*last_words)()) {
  install_x_error_handler();
  // A toolkit may have put its own handler in place since.
  XSetIOErrorHandler(record_x_io_error);
  std::lock_guard held(records().lock);
  records().last_words = last_words;
}
