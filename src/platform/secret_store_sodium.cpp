/*
 * Seals a secret with libsodium's secretbox under a random key kept in a per-user file.
 * protect_secret refuses an exposed key file, then reads the key or has create_key write one;
 * unprotect_secret only reads it. A blob is 4 magic bytes, a 24-byte nonce, a 16-byte
 * authentication tag and the ciphertext, so it is 44 bytes longer than its plain text. Both
 * functions make sure libsodium is initialised first and wipe their copy of the key after the
 * cipher call.
 */
#include "platform/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/local_files.h"

namespace {
using Key = std::array<std::uint8_t, crypto_secretbox_KEYBYTES>;

// Marks the format so a later change of cipher can tell old blobs apart.
constexpr std::array<std::uint8_t, 4> BLOB_MAGIC{'K', 'S', 'B', '1'};

// sodium_init returns 1 when it was already initialised, so only a negative result is a failure.
// The static runs it once and keeps the answer.
bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// A key that another user owns or may read is no secret: it is never used.
bool private_key_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<Key> read_key(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps a pipe in the
  // key's place from blocking the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  Key key{};
  // Checks the opened descriptor, not the path, so the file judged is the file read. The size must
  // be exactly the key's 32 bytes.
  bool ok = ::fstat(fd, &st) == 0 && private_key_file(st) && static_cast<std::size_t>(st.st_size) == key.size();
  std::size_t got = 0;
  while (ok && got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) {
    sodium_memzero(key.data(), key.size());
    return std::nullopt;
  }
  return key;
}

// Writes a fresh random key beside the old place and moves it in, so a
// half-written key file never exists.
std::optional<Key> create_key(const std::filesystem::path& path) {
  // A folder others may write into could hand us their key: none is made there.
  if (prepare_private_folder(path.parent_path()) != FolderCheck::ready) return std::nullopt;
  Key key{};
  randombytes_buf(key.data(), key.size());
  auto temp = path;
  temp += ".tmp-" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  // O_EXCL with mode 0600 makes a new file that is private from its first moment; the unlink
  // before it clears a leftover of the same name.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  // fsync comes before the rename, so the final name does not get a key whose bytes are not yet on
  // disk.
  bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  // close stands to the left of ok so that the descriptor is closed even when the write failed.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    sodium_memzero(key.data(), key.size());
    return std::nullopt;
  }
  return key;
}
}  // namespace

std::filesystem::path secret_key_path() {
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v)
    return std::filesystem::path(v) / "kestrune" / "secret.key";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".config" / "kestrune" / "secret.key";
  return {};
}

SecretKeyState secret_key_state() {
  auto path = secret_key_path();
  if (path.empty()) return SecretKeyState::missing;
  struct stat st {};
  // lstat looks at a link itself, so a link counts as exposed. An error other than a missing file
  // does too, which keeps protect_secret from making a key.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? SecretKeyState::missing : SecretKeyState::exposed;
  return private_key_file(st) ? SecretKeyState::usable : SecretKeyState::exposed;
}

std::optional<std::vector<std::uint8_t>> protect_secret(std::span<const std::uint8_t> plain) {
  if (plain.empty() || !sodium_ready()) return std::nullopt;
  auto path = secret_key_path();
  if (path.empty()) return std::nullopt;
  if (secret_key_state() == SecretKeyState::exposed) return std::nullopt;
  auto key = read_key(path);
  if (!key) key = create_key(path);
  if (!key) return std::nullopt;
  std::vector<std::uint8_t> blob(BLOB_MAGIC.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 plain.size());
  std::copy(BLOB_MAGIC.begin(), BLOB_MAGIC.end(), blob.begin());
  std::uint8_t* nonce = blob.data() + BLOB_MAGIC.size();
  // A fresh nonce for each blob: the same secret protected twice gives two different blobs.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(), nonce, key->data());
  sodium_memzero(key->data(), key->size());
  return blob;
}

std::optional<std::vector<std::uint8_t>> unprotect_secret(std::span<const std::uint8_t> blob) {
  constexpr std::size_t overhead = BLOB_MAGIC.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // A blob of exactly 44 bytes would hold no plain text, which protect_secret never produces.
  if (blob.size() <= overhead || !sodium_ready()) return std::nullopt;
  if (!std::equal(BLOB_MAGIC.begin(), BLOB_MAGIC.end(), blob.begin())) return std::nullopt;
  auto path = secret_key_path();
  if (path.empty()) return std::nullopt;
  auto key = read_key(path);
  if (!key) return std::nullopt;
  const std::uint8_t* nonce = blob.data() + BLOB_MAGIC.size();
  const std::uint8_t* sealed = nonce + crypto_secretbox_NONCEBYTES;
  std::size_t sealed_size = blob.size() - BLOB_MAGIC.size() - crypto_secretbox_NONCEBYTES;
  std::vector<std::uint8_t> plain(sealed_size - crypto_secretbox_MACBYTES);
  // The tag is verified as part of opening: a changed blob or another key gives a nonzero result
  // and no plain text.
  int rc = crypto_secretbox_open_easy(plain.data(), sealed, sealed_size, nonce, key->data());
  sodium_memzero(key->data(), key->size());
  if (rc != 0) return std::nullopt;
  return plain;
}
