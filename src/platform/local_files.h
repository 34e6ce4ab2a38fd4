// Safe access to the small files the client keeps for itself (the hand-off
// note, the stored session, the settings) and to the folders that hold them.
// Another local user or a program that can write to these places must not be
// able to redirect, block or swell a read, nor read what we keep.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// The settings document is read whole at start; anything larger is not ours.
inline constexpr std::size_t SETTINGS_FILE_MAX_BYTES = 8u << 20;

enum class LocalReadStatus {
  read,       // `bytes` holds the whole file
  missing,    // nothing of that name
  refused,    // a symbolic link, a pipe, a device or a folder: never read
  too_large,  // a regular file above the limit: nothing is read
  failed,     // any other error
};

struct LocalRead {
  LocalReadStatus status = LocalReadStatus::failed;
  std::string bytes;
};

// Reads a regular file of at most `max_bytes` without following a symbolic
// link in its last component and without ever waiting on a pipe or a device.
LocalRead read_small_file(const std::filesystem::path& path, std::size_t max_bytes);

enum class FolderCheck {
  ready,    // exists (created when missing), ours, closed to everyone else
  foreign,  // owned by another user
  exposed,  // others may write into it, or a name on the way is not a folder
  failed,   // cannot be created or examined
};

// Creates `folder` (and missing parents) with mode 0700 and checks it. A
// folder of ours that others may only read is closed (0700); one that others
// may write into is refused, since anything in it may have been planted.
FolderCheck prepare_private_folder(const std::filesystem::path& folder);

// A regular file (after following links) that the user may run.
bool is_regular_executable(const std::filesystem::path& path);
