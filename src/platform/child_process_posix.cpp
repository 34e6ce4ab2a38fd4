/*
 * Queues descriptor actions that posix_spawnp carries out in the child in the order they were
 * added, and sets close-on-exec on single descriptors through fcntl.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

// Closing every inherited descriptor in the child needs the spawn action
// added in glibc 2.34; without it a child would receive our sockets.
#if !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 34)
#error "posix_spawn_file_actions_addclosefrom_np (glibc 2.34 or later) is required"
#endif

int spawn_helper(pid_t& pid, const char* program, char* const argv[], int stdout_fd) {
  posix_spawn_file_actions_t actions;
  if (int failed = posix_spawn_file_actions_init(&actions); failed != 0) return failed;
  int failed = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (failed == 0 && stdout_fd >= 0) failed = posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  // Must follow the dup2: with stdout_fd 7, descriptor 7 has to be open still when it is copied to
  // 1, and is then closed with everything from 3 up.
  if (failed == 0) failed = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // An earlier failure skips the spawn and leaves pid unset.
  if (failed == 0) failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed;
}

void set_close_on_exec(std::intptr_t handle) {
  const int fd = static_cast<int>(handle);
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}
