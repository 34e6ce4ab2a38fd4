#include "platform/open_url.h"

#include <sys/wait.h>
#include <cerrno>

#include <string>
#include <thread>

#include "platform/child_process.h"

namespace {
constexpr const char* OPENER = "xdg-open";
}

bool open_url_with(const char* program, std::string_view url) {
  if (!is_openable_url(url)) return false;
  std::string address(url);
  char* argv[] = {const_cast<char*>(program), address.data(), nullptr};
  pid_t pid = 0;
  // The opener must not read the client's input nor hold its connections.
  const int failed = spawn_helper(pid, program, argv);
  if (failed != 0) return false;
  // Nobody waits for the browser; a small thread collects the exit status so
  // that no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return true;
}

bool open_url(std::string_view url) { return open_url_with(OPENER, url); }
