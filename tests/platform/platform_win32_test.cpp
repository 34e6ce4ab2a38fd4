/*
 * Checks the Windows side of the platform layer against the real system: protected secrets, the
 * instance lock, data folders and file replacement, bounded reads, and the event log. Tests that
 * touch files work in a TempFolder of their own and compare what a function returns with what is
 * then on disk. Two of them point an environment variable into that folder, and set it again once
 * the calls that depend on it are done.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/app_data.h"
#include "platform/instance_lock.h"
#include "platform/local_files.h"
#include "platform/picked_file.h"
#include "platform/secret_store.h"
#include "platform/test_hooks.h"
#include "temp_folder.h"

namespace {
void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  // Binary mode keeps the size on disk equal to the string's length. The temporary stream closes
  // at the end of the statement, so the bytes are written out before the caller reads the file.
  std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::uint8_t> to_bytes(std::string_view s) { return {s.begin(), s.end()}; }
}  // namespace

TEST(Win32SecretStore, ProtectedBlobsRoundTripAndHoldNoPlainBytes) {
  const std::string token = "kestrune-session-token-0123456789abcdef";
  auto blob = protect_secret(to_bytes(token));
  ASSERT_TRUE(blob);
  EXPECT_GT(blob->size(), token.size());
  // std::search gives end() when the token occurs nowhere, so equality here means the plain text
  // is not found in the blob.
  EXPECT_EQ(std::search(blob->begin(), blob->end(), token.begin(), token.end()), blob->end());
  auto plain = unprotect_secret(*blob);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->begin(), plain->end()), token);
  EXPECT_EQ(secret_key_state(), SecretKeyState::usable);
  EXPECT_TRUE(secret_key_path().empty());  // DPAPI keeps the key with the logon
}

TEST(Win32SecretStore, EmptyDamagedAndForeignBlobsGiveNothing) {
  EXPECT_FALSE(protect_secret({}));
  EXPECT_FALSE(unprotect_secret({}));
  auto blob = protect_secret(to_bytes("secret"));
  ASSERT_TRUE(blob);
  // The encrypted bytes and the signature close the blob: any change there is refused.
  for (std::size_t back = 1; back <= 40; ++back) {
    // Each round starts from the intact blob and changes one byte, counted from the end: back = 1
    // is the last one. XOR with a nonzero value alters the byte whatever it held.
    auto damaged = *blob;
    damaged[damaged.size() - back] ^= 0x5a;
    EXPECT_FALSE(unprotect_secret(damaged)) << back;
  }
  auto damaged = *blob;
  damaged.resize(damaged.size() / 2);
  EXPECT_FALSE(unprotect_secret(damaged));
  EXPECT_FALSE(unprotect_secret(to_bytes("not a blob at all")));
}

TEST(Win32InstanceLock, ASecondHolderIsRefusedUntilTheFirstCloses) {
  TempFolder folder;
  const auto path = folder.path() / "instance.lock";
  InstanceLock first, second;
  ASSERT_TRUE(first.open(path));
  // Opening does not lock, so two objects can have the same file open at once; try_lock is what
  // tells them apart.
  ASSERT_TRUE(second.open(path));
  EXPECT_EQ(first.try_lock(), LockOutcome::granted);
  EXPECT_EQ(second.try_lock(), LockOutcome::held_elsewhere);
  // The move must carry the lock along without a gap: the old object reads as closed, yet the
  // second holder is refused until the new owner closes.
  InstanceLock moved = std::move(first);
  EXPECT_FALSE(first.is_open());
  EXPECT_EQ(second.try_lock(), LockOutcome::held_elsewhere);
  moved.close();
  EXPECT_EQ(second.try_lock(), LockOutcome::granted);
  EXPECT_TRUE(std::filesystem::exists(path));  // the lock file is never deleted
  // A lock that was never opened reports failed, not held_elsewhere, so an error is not mistaken
  // for another running instance.
  EXPECT_EQ(InstanceLock().try_lock(), LockOutcome::failed);
}

TEST(Win32AppData, LocalAppDataDecidesTheFoldersAndFilesAreReplacedWhole) {
  TempFolder folder;
  // Copied before the change, because _wputenv_s may invalidate the pointer _wgetenv gave. An
  // unset variable is kept as an empty string, and putting that back removes the variable again.
  const std::wstring old = _wgetenv(L"LOCALAPPDATA") ? _wgetenv(L"LOCALAPPDATA") : L"";
  _wputenv_s(L"LOCALAPPDATA", folder.path().c_str());
  EXPECT_EQ(local_app_data_base(), folder.path());
  EXPECT_EQ(app_data_folder(), folder.path() / "Kestrune2");
  EXPECT_EQ(cache_folder(), folder.path() / "Kestrune2" / "cache");
  _wputenv_s(L"LOCALAPPDATA", old.c_str());

  const auto target = folder.path() / "settings.json";
  ASSERT_TRUE(write_file_atomically(target, "first"));
  ASSERT_TRUE(write_file_atomically(target, "second, longer"));
  EXPECT_EQ(file_bytes(target), "second, longer");
  // The braces make an end iterator, so the distance is the number of entries in the folder:
  // settings.json alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);  // no temporary left

  const auto other = folder.path() / "other";
  write_bytes(other, "moved");
  EXPECT_TRUE(replace_file(other, target));
  EXPECT_EQ(file_bytes(target), "moved");
  EXPECT_FALSE(replace_file(other, target));  // gone now

  // The replacement above freed this name, so the first write creates the file. The second finds
  // it there and must leave the three bytes of "new" as they are.
  EXPECT_TRUE(write_new_file(other, "new"));
  EXPECT_FALSE(write_new_file(other, "again"));
  EXPECT_EQ(file_bytes(other), "new");
  EXPECT_EQ(readable_file_size(other), 3u);
  EXPECT_FALSE(readable_file_size(folder.path()));
  EXPECT_FALSE(readable_file_size(folder.path() / "missing"));
  EXPECT_EQ(current_process_id(), static_cast<int>(GetCurrentProcessId()));
}

TEST(Win32LocalFiles, SmallFilesAreReadWithinTheirLimit) {
  TempFolder folder;
  const auto file = folder.path() / "session.bin";
  write_bytes(file, "0123456789");
  // The file holds ten bytes, so limit 10 reads it and limit 9 does not: the limit is inclusive.
  // An absent parent folder counts as missing just like an absent file, while a folder or a device
  // exists but is refused.
  struct Case {
    std::filesystem::path path;
    std::size_t limit;
    LocalReadStatus status;
  } cases[] = {
      {file, 10, LocalReadStatus::read},
      {file, 9, LocalReadStatus::too_large},
      {folder.path() / "missing", 10, LocalReadStatus::missing},
      {folder.path() / "no-folder" / "x", 10, LocalReadStatus::missing},
      {folder.path(), 10, LocalReadStatus::refused},
      {L"\\\\.\\NUL", 10, LocalReadStatus::refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    const LocalRead got = read_small_file(c.path, c.limit);
    EXPECT_EQ(got.status, c.status);
    // A failed read must not hand back part of the content.
    EXPECT_EQ(got.bytes, c.status == LocalReadStatus::read ? "0123456789" : "");
  }
}

TEST(Win32LocalFiles, PrivateFoldersAreMadeAndAFileInTheWayIsRefused) {
  TempFolder folder;
  EXPECT_EQ(prepare_private_folder(folder.path() / "a" / "b"), FolderCheck::ready);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "a" / "b"));
  EXPECT_EQ(prepare_private_folder(folder.path() / "a" / "b"), FolderCheck::ready);
  write_bytes(folder.path() / "plain", "x");
  // A file in the way is told apart from an unusable argument: the first gives exposed, the empty
  // path failed.
  EXPECT_EQ(prepare_private_folder(folder.path() / "plain"), FolderCheck::exposed);
  EXPECT_EQ(prepare_private_folder({}), FolderCheck::failed);
}

TEST(Win32LocalFiles, OnlyOrdinaryExeFilesCountAsPrograms) {
  TempFolder folder;
  write_bytes(folder.path() / "game.exe", "MZ");
  write_bytes(folder.path() / "GAME2.EXE", "MZ");
  write_bytes(folder.path() / "notes.txt", "text");
  // A folder carrying the extension shows that the name alone does not decide. The upper-case name
  // shows that case is ignored, and two bytes of content are enough.
  std::filesystem::create_directories(folder.path() / "folder.exe");
  EXPECT_TRUE(is_regular_executable(folder.path() / "game.exe"));
  EXPECT_TRUE(is_regular_executable(folder.path() / "GAME2.EXE"));
  EXPECT_FALSE(is_regular_executable(folder.path() / "notes.txt"));
  EXPECT_FALSE(is_regular_executable(folder.path() / "folder.exe"));
  EXPECT_FALSE(is_regular_executable(folder.path() / "missing.exe"));
}

TEST(Win32PickedFile, PicksAreReadUpToTheLimitAndOthersFail) {
  TempFolder folder;
  const auto file = folder.path() / "фото.png";  // a name outside the ANSI code page
  write_bytes(file, std::string(100, 'p'));
  // The function takes its path as UTF-8 in plain chars, hence the cast from u8string. The
  // temporary lives until the end of the statement, long enough for the copy.
  const std::string utf8 = reinterpret_cast<const char*>(file.u8string().c_str());
  auto got = read_picked_file(utf8, 100);
  EXPECT_EQ(got.status, PickedFileRead::Status::read);
  EXPECT_EQ(got.bytes.size(), 100u);
  EXPECT_EQ(read_picked_file(utf8, 99).status, PickedFileRead::Status::too_large);
  got = read_picked_file(reinterpret_cast<const char*>(folder.path().u8string().c_str()), 100);
  EXPECT_EQ(got.status, PickedFileRead::Status::failed);
  EXPECT_FALSE(got.error.empty());
  EXPECT_EQ(read_picked_file(utf8 + ".missing", 100).status, PickedFileRead::Status::failed);
}

TEST(Win32TestHooks, EventsAreAppendedOneALine) {
  if (!test_hooks_enabled()) GTEST_SKIP() << "a build without test hooks";
  TempFolder folder;
  const auto log = folder.path() / "events.log";
  // Set before the first event and emptied after the last, so later tests do not write to a log in
  // this test's folder.
  _wputenv_s(L"KESTRUNE_TEST_EVENT_LOG", log.c_str());
  append_test_event("ready");
  append_test_event("two\nlines");
  _wputenv_s(L"KESTRUNE_TEST_EVENT_LOG", L"");
  // The line break inside the second event became a space, so two events give two lines.
  EXPECT_EQ(file_bytes(log), "ready\ntwo lines\n");
}
