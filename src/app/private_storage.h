// What the client tells the user when the places it keeps its files are not
// private: the app-data folder (refused: the client does not start on it) and
// the secret key (refused: sign-ins are not kept).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/local_files.h"
#include "platform/secret_store.h"

// Empty for a usable folder; otherwise why it is refused and what to do.
std::optional<std::string> app_data_folder_notice(FolderCheck check, const std::filesystem::path& folder);
// Empty unless the key file is exposed.
std::optional<std::string> secret_key_notice(SecretKeyState state, const std::filesystem::path& key);
