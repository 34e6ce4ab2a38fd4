// xclip as the owner of the CLIPBOARD selection on the test display: it stays
// in the foreground (-quiet) and serves one file until it is stopped.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard_image.h"

extern char** environ;

class ClipboardPeer {
 public:
  ClipboardPeer() = default;
  ClipboardPeer(const ClipboardPeer&) = delete;
  ClipboardPeer& operator=(const ClipboardPeer&) = delete;
  ~ClipboardPeer() { stop(); }

  // Serves `file` as `type` in place of what was offered before; false when
  // xclip could not be started. An "image/png" offer returns once the
  // selection answers.
  bool offer(const std::filesystem::path& file, const char* type = "image/png") {
    using namespace std::chrono_literals;
    stop();
    std::vector<std::string> args{"xclip", "-quiet", "-selection", "clipboard", "-t", type, "-i", file.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool started = posix_spawnp(&pid_, "xclip", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
      pid_ = -1;
      return false;
    }
    for (int i = 0; i < 100; ++i) {
      if (std::string(type) != "image/png" || read_clipboard_png(3000ms)) break;
      std::this_thread::sleep_for(30ms);
    }
    return true;
  }

  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};
