// Protection of small secrets (the session token) for the current user.
// The protected form is useless without the user's key, which is kept in a
// 0600 file outside the app-data folder, so copying the app-data folder to
// another account or machine does not carry the secret along. On Windows the
// protected form is a DPAPI blob (CryptProtectData), bound to the user's
// logon, and there is no key file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

// The per-user key file: $XDG_CONFIG_HOME/kestrune/secret.key, else
// ~/.config/kestrune/secret.key. Empty when neither is known (always on Windows).
std::filesystem::path secret_key_path();

enum class SecretKeyState {
  usable,   // a regular 0600 file of ours
  missing,  // made on the first protect_secret
  exposed,  // a link, another user's file, or open to group or others: never used
};
SecretKeyState secret_key_state();

// Encrypts and authenticates `plain` with the user's key, creating the key on
// first use. None when the input is empty or the key cannot be had (also
// when the key is exposed: it is neither used nor replaced).
std::optional<std::vector<std::uint8_t>> protect_secret(std::span<const std::uint8_t> plain);

// The inverse. None for an empty, damaged or foreign blob, and when the
// user's key is missing (it is never created here).
std::optional<std::vector<std::uint8_t>> unprotect_secret(std::span<const std::uint8_t> blob);
