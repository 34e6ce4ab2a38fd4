// Native file dialogs. The Linux implementation runs zenity as a child process
// (never through a shell); tests point it at a fake dialog program. Windows
// has the common item dialog.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FileDialogFilter {
  std::string name;                     // shown to the user, e.g. "Фото"
  std::vector<std::string> extensions;  // without the dot
};

// Each dialog is titled with `title`, a text of the interface (without one
// zenity titles its window with its own program name).
class FileDialog {
 public:
  virtual ~FileDialog() = default;
  // One file; nothing when cancelled.
  virtual std::optional<std::string> open_file(const std::string& title,
                                               const std::optional<FileDialogFilter>& filter) = 0;
  // Several files; empty when cancelled.
  virtual std::vector<std::string> open_files(const std::string& title) = 0;
  // A path to save to, offering `proposed_name`; nothing when cancelled.
  virtual std::optional<std::string> save_file(const std::string& title, const std::string& proposed_name) = 0;
};

// zenity found on PATH, or `program` when given (tests pass a fake one).
std::unique_ptr<FileDialog> make_zenity_file_dialog(std::string program = "zenity");

// The desktop's own dialogs: zenity on Linux, the common item dialog on Windows.
std::unique_ptr<FileDialog> make_system_file_dialog();
