/*
 * Shows file dialogs by running a zenity-compatible program and reading the chosen paths from a
 * pipe. Each dialog method builds an argument list, run_dialog starts the child, drains its output
 * and reaps it, and the method turns the text into one path or, through split, into several. Calls
 * block until the dialog closes. A dialog that could not be started looks the same to the caller
 * as a cancelled one.
 */
#include "platform/file_dialog.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_process.h"

namespace {

// Paths may hold any byte but NUL and "/" in their names; the unit separator
// is not something a file picker hands back in practice, unlike "|" or a space.
constexpr char SEPARATOR = '\x1f';

struct RunResult {
  bool chosen = false;
  std::string output;
};

// Runs the program with `args` (never through a shell) and collects its
// standard output; exit status 0 means the user chose something.
RunResult run_dialog(const std::string& program, const std::vector<std::string>& args) {
  int pipe_fds[2];
  // Close-on-exec keeps these descriptors out of other programs started meanwhile; a stray copy of
  // the write end would delay the end of file.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, which must stay unchanged until the child is
  // spawned.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // Our copy of the write end is closed right after this, whether or not the spawn worked; while
  // it is open, the read loop can't reach end of file.
  int failed = spawn_helper(pid, program.c_str(), argv.data(), pipe_fds[1]);
  ::close(pipe_fds[1]);
  RunResult result;
  if (failed != 0) {
    ::close(pipe_fds[0]);
    return result;
  }
  char buffer[4096];
  // Output is drained before waitpid: a child blocked on a full pipe would never exit, and both
  // sides would wait forever.
  for (;;) {
    ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  // A dialog killed by a signal counts as not chosen, even if it printed something.
  result.chosen = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  while (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result;
}

// Empty parts are dropped, so "/a", separator, separator, "/b" gives two paths and empty text
// gives none.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == SEPARATOR) {
      if (!part.empty()) parts.push_back(std::move(part));
      // A moved-from string has unspecified contents, so it is cleared before the next path is
      // gathered.
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

class ZenityFileDialog final : public FileDialog {
 public:
  explicit ZenityFileDialog(std::string program) : program_(std::move(program)) {}

  std::optional<std::string> open_file(const std::string& title,
                                       const std::optional<FileDialogFilter>& filter) override {
    std::vector<std::string> args{"--file-selection", "--title=" + title};
    if (filter) {
      std::string patterns;
      // With the name "Images" and extensions "jpg" and "png" the argument becomes
      // "--file-filter=Images | *.jpg *.png".
      for (const auto& ext : filter->extensions) patterns += (patterns.empty() ? "*." : " *.") + ext;
      args.push_back("--file-filter=" + filter->name + " | " + patterns);
    }
    auto result = run_dialog(program_, args);
    if (!result.chosen || result.output.empty()) return std::nullopt;
    return result.output;
  }

  std::vector<std::string> open_files(const std::string& title) override {
    auto result = run_dialog(program_, {"--file-selection", "--title=" + title, "--multiple",
                                        std::string("--separator=") + SEPARATOR});
    if (!result.chosen) return {};
    return split(result.output);
  }

  std::optional<std::string> save_file(const std::string& title, const std::string& proposed_name) override {
    std::vector<std::string> args{"--file-selection", "--title=" + title, "--save", "--confirm-overwrite"};
    if (!proposed_name.empty()) args.push_back("--filename=" + proposed_name);
    auto result = run_dialog(program_, args);
    if (!result.chosen || result.output.empty()) return std::nullopt;
    return result.output;
  }

 private:
  std::string program_;
};

}  // namespace

std::unique_ptr<FileDialog> make_zenity_file_dialog(std::string program) {
  return std::make_unique<ZenityFileDialog>(std::move(program));
}

std::unique_ptr<FileDialog> make_system_file_dialog() { return make_zenity_file_dialog(); }
