/*
 * Exercises the on-disk token store through its write, read and delete functions, with the file's
 * raw bytes as a second view of the result. The fixture gives a test its own temporary home for
 * the token file and for the folder of the key that protects it. Reading depends on both: a
 * damaged file or a changed key folder gives an empty string. Refused writes leave the earlier
 * token in place.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "net/session_store.h"
#include "platform/secret_store.h"
#include "session_harness.h"

namespace {
class SessionStore : public ::testing::Test {
 protected:
  // The key's path follows this variable, so it has to be set before the first store call;
  // otherwise the tests would work outside the temporary home.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
    file_ = home_.path() / "session.bin";
  }
  TempFolder home_;
  std::filesystem::path file_;
};
}  // namespace

TEST_F(SessionStore, TokensUpToTheCapAreStoredAndLongerOnesLeaveTheOldFile) {
  write_session_token(file_, "first");
  ASSERT_EQ(read_session_token(file_), "first");
  std::string longest(SESSION_TOKEN_MAX_BYTES, 'x');
  write_session_token(file_, longest);
  EXPECT_EQ(read_session_token(file_), longest);
  EXPECT_GT(std::filesystem::file_size(file_), SESSION_TOKEN_MAX_BYTES);  // the blob may exceed the cap
  write_session_token(file_, std::string(SESSION_TOKEN_MAX_BYTES + 1, 'y'));
  EXPECT_EQ(read_session_token(file_), longest);
  write_session_token(file_, "");
  EXPECT_EQ(read_session_token(file_), longest);
}

TEST_F(SessionStore, TheTokenIsNeverInTheClear) {
  write_session_token(file_, "very-secret-token-Ω");
  EXPECT_EQ(file_bytes(file_).find("very-secret-token"), std::string::npos);
  EXPECT_EQ(read_session_token(file_), "very-secret-token-Ω");
}

TEST_F(SessionStore, UnusableFilesGiveNoTokenAndStayUntouched) {
  write_session_token(file_, "good-token");
  std::string good = file_bytes(file_);
  std::string flipped = good;
  // A single changed bit, like the missing last byte below, must make the read fail instead of
  // giving altered text.
  flipped[flipped.size() / 2] ^= 0x01;
  const std::string contents[] = {"", "garbage", flipped, good.substr(0, good.size() - 1)};
  for (const auto& content : contents) {
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << content;
    EXPECT_EQ(read_session_token(file_), "");
    EXPECT_EQ(file_bytes(file_), content);
  }
  std::filesystem::remove(file_);
  EXPECT_EQ(read_session_token(file_), "");
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(SessionStore, AFileOfAnotherUserGivesNoTokenUntilTheNextWrite) {
  write_session_token(file_, "mine");
  ::setenv("XDG_CONFIG_HOME", (home_.path() / "other-user").c_str(), 1);
  // The new folder holds no key yet, so the first blob can't be opened.
  EXPECT_EQ(read_session_token(file_), "");
  EXPECT_TRUE(std::filesystem::exists(file_));
  write_session_token(file_, "theirs");
  EXPECT_EQ(read_session_token(file_), "theirs");
}

TEST_F(SessionStore, TheKeyIsPrivateAndOutsideTheAppDataFolder) {
  write_session_token(file_, "t");
  auto key = secret_key_path();
  EXPECT_EQ(key, home_.path() / "config" / "kestrune" / "secret.key");
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST_F(SessionStore, InvalidUtf8InsideAValidBlobGivesNoToken) {
  // 0xC3 opens a two-byte UTF-8 sequence that has no second byte here. The blob itself is intact,
  // so the text check alone must refuse it.
  std::vector<std::uint8_t> bad{'o', 'k', 0xC3};
  auto blob = protect_secret(bad);
  ASSERT_TRUE(blob);
  std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(blob->data()), blob->size());
  EXPECT_EQ(read_session_token(file_), "");
}

TEST_F(SessionStore, DeletingAMissingFileIsHarmless) {
  delete_session_token(file_);
  write_session_token(file_, "t");
  delete_session_token(file_);
  EXPECT_FALSE(std::filesystem::exists(file_));
}
