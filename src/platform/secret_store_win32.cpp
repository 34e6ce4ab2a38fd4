// DPAPI: the blob is bound to the user's Windows logon; there is no key file.
#include "platform/secret_store.h"

#include <windows.h>
#include <dpapi.h>

#include <limits>

namespace {
// Takes over a buffer that DPAPI allocated: copies it, wipes the original, which after decryption
// holds the secret itself, and frees it with LocalFree as DPAPI requires.
std::optional<std::vector<std::uint8_t>> take_blob(DATA_BLOB& out) {
  std::vector<std::uint8_t> bytes(out.pbData, out.pbData + out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return bytes;
}
}  // namespace

std::filesystem::path secret_key_path() { return {}; }

SecretKeyState secret_key_state() { return SecretKeyState::usable; }

std::optional<std::vector<std::uint8_t>> protect_secret(std::span<const std::uint8_t> plain) {
  // DATA_BLOB counts in a DWORD; without this limit, a size of 4 GiB + 1 would be cut to 1.
  if (plain.empty() || plain.size() > std::numeric_limits<DWORD>::max()) return std::nullopt;
  DATA_BLOB in{static_cast<DWORD>(plain.size()), const_cast<BYTE*>(plain.data())};
  DATA_BLOB out{};
  // CRYPTPROTECT_UI_FORBIDDEN makes the call fail where it would otherwise show a prompt.
  if (!CryptProtectData(&in, L"Kestrune", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::nullopt;
  return take_blob(out);
}

std::optional<std::vector<std::uint8_t>> unprotect_secret(std::span<const std::uint8_t> blob) {
  if (blob.empty() || blob.size() > std::numeric_limits<DWORD>::max()) return std::nullopt;
  DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
  DATA_BLOB out{};
  // The null second argument means the description stored with the blob is not asked for.
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::nullopt;
  return take_blob(out);
}
