/*
 * Checks the rules for local files: which paths may be read, which folders count as private, and
 * when the secret key may be used. The fixture gives each test its own folder and a fixed umask,
 * so expected permission bits don't depend on who runs it. The first two tests walk tables of
 * paths and expected results. The last one ties the rules together by creating a key through
 * protect_secret, loosening its mode or owner, and checking that it is refused until both are
 * restored.
 */
#include "platform/local_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <random>

#include "platform/secret_store.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// The user "nobody" on Debian; only root can hand a file to it.
constexpr uid_t OTHER_USER = 65534;

class LocalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("kestrune-local-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    // umask returns the old mask, which TearDown puts back, as it applies to the whole process.
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  static unsigned mode_of(const fs::path& p) {
    struct stat st {};
    // The masked mode is at most 07777, so 0xFFFF can't be mistaken for a real one when stat
    // fails. stat follows links, so a link would give its target's mode.
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
  }
  // Runs the read on another thread so that a read that waits fails the test
  // instead of hanging it; the pipe's other end is opened to let it go.
  static LocalRead read_without_waiting(const fs::path& p, std::size_t limit) {
    auto pending = std::async(std::launch::async, [p, limit] { return read_small_file(p, limit); });
    if (pending.wait_for(10s) != std::future_status::ready) {
      // A reader blocked on a pipe goes on once a writer opens it and sees the end of the data
      // when that writer closes. Without this get() would wait forever. With O_NONBLOCK the open
      // itself fails at once when nobody is reading.
      int writer = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << "the read waited on " << p;
    }
    return pending.get();
  }
  fs::path dir_;
  mode_t old_umask_ = 022;
};
}  // namespace

TEST_F(LocalFiles, OnlySmallRegularFilesAreReadAndNothingWaits) {
  const fs::path regular = write("regular", "hello");
  // The limit below is 64 bytes and counts as allowed: 64 are read, 65 are too large and give no
  // bytes at all.
  const fs::path at_limit = write("at-limit", std::string(64, 'x'));
  const fs::path above = write("above", std::string(65, 'x'));
  // The target is readable by itself, so a refusal here is due to the link.
  fs::create_symlink(regular, dir_ / "link");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  struct Case {
    fs::path path;
    LocalReadStatus status;
    std::string bytes;
  } cases[] = {
      {regular, LocalReadStatus::read, "hello"},
      {write("empty", ""), LocalReadStatus::read, ""},
      {at_limit, LocalReadStatus::read, std::string(64, 'x')},
      {above, LocalReadStatus::too_large, ""},
      {dir_ / "link", LocalReadStatus::refused, ""},
      {dir_ / "dangling", LocalReadStatus::refused, ""},
      {dir_ / "fifo", LocalReadStatus::refused, ""},
      {dir_ / "folder", LocalReadStatus::refused, ""},
      {"/dev/zero", LocalReadStatus::refused, ""},
      {dir_ / "missing", LocalReadStatus::missing, ""},
  };
  for (const auto& c : cases) {
    LocalRead read = read_without_waiting(c.path, 64);
    EXPECT_EQ(read.status, c.status) << c.path;
    EXPECT_EQ(read.bytes, c.bytes) << c.path;
  }
}

TEST_F(LocalFiles, PrivateFoldersAreMadeClosedAndOpenOnesRefused) {
  // The mode is set with a separate chmod because creation is subject to the umask: 0777 under 022
  // would come out as 0755, and the folder would not be open.
  auto make = [&](const std::string& name, unsigned mode) {
    fs::create_directory(dir_ / name);
    ::chmod((dir_ / name).c_str(), mode);
    return dir_ / name;
  };
  write("a-file", "x");
  fs::create_symlink(make("open-target", 0777), dir_ / "link-to-open");
  fs::create_symlink(make("closed-target", 0700), dir_ / "link-to-closed");
  // Read access for others is taken away, so 0755 and 0750 become 0700. Write access for others
  // means that someone may already have put things there, so 0777, 0770 and 0703 are reported and
  // keep their mode. A link is judged by the folder it leads to.
  struct Case {
    fs::path folder;
    FolderCheck check;
    unsigned mode_after;  // 0: not looked at
  } cases[] = {
      {dir_ / "new" / "deeper" / "Kestrune2", FolderCheck::ready, 0700},
      {make("readable", 0755), FolderCheck::ready, 0700},
      {make("group-readable", 0750), FolderCheck::ready, 0700},
      {make("closed", 0700), FolderCheck::ready, 0700},
      {make("open", 0777), FolderCheck::exposed, 0777},
      {make("group-writable", 0770), FolderCheck::exposed, 0770},
      {make("other-writable", 0703), FolderCheck::exposed, 0703},
      {dir_ / "link-to-open", FolderCheck::exposed, 0},
      {dir_ / "link-to-closed", FolderCheck::ready, 0},
      {dir_ / "a-file", FolderCheck::exposed, 0},
      {dir_ / "a-file" / "below", FolderCheck::failed, 0},
      {fs::path(), FolderCheck::failed, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prepare_private_folder(c.folder), c.check) << c.folder;
    if (c.mode_after != 0) {
      EXPECT_EQ(mode_of(c.folder), c.mode_after) << c.folder;
    }
  }
  // The parent folders made on the way are closed as well, not just the last one.
  EXPECT_EQ(mode_of(dir_ / "new"), 0700u);
}

TEST_F(LocalFiles, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  fs::create_directory(dir_ / "theirs");
  ::chmod((dir_ / "theirs").c_str(), 0700);
  ASSERT_EQ(::chown((dir_ / "theirs").c_str(), OTHER_USER, OTHER_USER), 0);
  // The mode 0700 would be fine in itself, so the owner alone decides here.
  EXPECT_EQ(prepare_private_folder(dir_ / "theirs"), FolderCheck::foreign);
}

TEST_F(LocalFiles, AnExposedKeyIsNeitherUsedNorReplaced) {
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  const std::vector<std::uint8_t> secret{'t', 'o', 'k'};
  // There is no key yet in the new config folder, so this first call creates it along with the
  // blob.
  auto blob = protect_secret(secret);
  ASSERT_TRUE(blob);
  const fs::path key = secret_key_path();
  EXPECT_EQ(mode_of(key), 0600u);
  EXPECT_EQ(mode_of(key.parent_path()), 0700u);
  EXPECT_EQ(secret_key_state(), SecretKeyState::usable);

  struct Case {
    const char* what;
    unsigned mode;
    uid_t owner;
  } cases[] = {{"readable by all", 0644, ::geteuid()},
               {"readable by the group", 0640, ::geteuid()},
               {"another user's", 0600, OTHER_USER}};
  for (const auto& c : cases) {
    // Giving the key to another user takes root; without it that case is left out and the two mode
    // cases still run.
    if (c.owner != ::geteuid() && ::geteuid() != 0) continue;
    ASSERT_EQ(::chmod(key.c_str(), c.mode), 0);
    // A group of -1 leaves the group as it is.
    ASSERT_EQ(::chown(key.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(secret_key_state(), SecretKeyState::exposed) << c.what;
    EXPECT_FALSE(unprotect_secret(*blob)) << c.what;
    // Protecting must fail too. A new key made in place of the refused one would leave the
    // existing blob unreadable for good.
    EXPECT_FALSE(protect_secret(secret)) << c.what;
    EXPECT_EQ(fs::file_size(key), 32u) << c.what;  // the old key is kept as it was
    ASSERT_EQ(::chown(key.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    // With owner and mode restored the old blob opens again, which shows that the key's content
    // was not touched. It also returns the key to a usable state for the next case.
    EXPECT_EQ(unprotect_secret(*blob), secret) << c.what;
  }
  ::unsetenv("XDG_CONFIG_HOME");
}
