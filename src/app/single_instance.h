// One running client per user: the lock file decides which process shows the
// window, and a second start hands its join code (or "focus") to the running
// one through invitation.txt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/instance_lock.h"
#include "platform/local_files.h"

inline constexpr std::string_view JOIN_LINK_PREFIX = "kestrune://join/";
inline constexpr std::string_view HANDOFF_FOCUS = "focus";
inline constexpr std::size_t HANDOFF_READ_LIMIT = 80;  // bytes read from invitation.txt

// The invite code of a join link: 12 or 22 ASCII letters and digits after the
// prefix, trailing "/" ignored.
std::optional<std::string> parse_join_link(std::string_view text);

struct InstanceClaim {
  bool claimed = false;
  InstanceLock lock;
  // Not `ready`: the app-data folder was refused and nothing in it was touched.
  FolderCheck folder = FolderCheck::failed;
};

// `argument` is the first command-line argument after the program path, if any.
InstanceClaim claim_single_instance(const std::optional<std::string>& argument);

// Writes invitation.txt whole through "pending-{pid}.tmp"; failures are silent.
void write_handoff(const std::filesystem::path& folder, std::string_view content);

struct HandoffRead {
  bool found = false;               // the file existed (the window should come forward)
  std::optional<std::string> code;  // a join code, when the content was one
};
// Reads and deletes invitation.txt.
HandoffRead take_handoff(const std::filesystem::path& folder);
