/*
 * Checks on Windows how the client's files behave: the session token is kept as an encrypted blob
 * of limited size, and a download goes through a temporary file that either replaces its target or
 * disappears with its object. Each test works in a TempFolder of its own, so the tests share no
 * files.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <dpapi.h>

#include <algorithm>
#include <fstream>

#include "net/session_store.h"
#include "net/transfer.h"
#include "temp_folder.h"

TEST(Win32SessionStore, TheTokenFileIsADpapiBlobOfTheUser) {
  TempFolder folder;
  const auto file = session_file_path(folder.path());
  const std::string token = "tok-" + std::string(60, 'z') + "-end";
  write_session_token(file, token);
  const std::string stored = file_bytes(file);
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored.find(token), std::string::npos);
  // The run of 60 equal letters would show up here even if just a piece of the token were stored
  // readable.
  EXPECT_EQ(stored.find("zzzzzzzz"), std::string::npos);
  // The system itself opens it: the file is the blob CryptProtectData made.
  DATA_BLOB in{static_cast<DWORD>(stored.size()), reinterpret_cast<BYTE*>(const_cast<char*>(stored.data()))};
  DATA_BLOB out{};
  // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than open a dialog that would hang the
  // test.
  ASSERT_TRUE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.pbData), out.cbData), token);
  // The system allocated the output, so the caller frees it, and only after the comparison has
  // copied it.
  LocalFree(out.pbData);
  EXPECT_EQ(read_session_token(file), token);
}

TEST(Win32SessionStore, TheLargestTokenFitsAndLongerOnesLeaveTheOldFile) {
  TempFolder folder;
  const auto file = session_file_path(folder.path());
  const std::string longest(SESSION_TOKEN_MAX_BYTES, 'x');
  write_session_token(file, longest);
  EXPECT_EQ(read_session_token(file), longest);
  EXPECT_GT(std::filesystem::file_size(file), SESSION_TOKEN_MAX_BYTES);
  EXPECT_LE(std::filesystem::file_size(file), SESSION_FILE_MAX_BYTES);
  // One byte over the limit: the write must leave the earlier file readable.
  write_session_token(file, longest + "y");
  EXPECT_EQ(read_session_token(file), longest);
  delete_session_token(file);
  EXPECT_EQ(read_session_token(file), "");
  delete_session_token(file);  // a missing file is harmless
}

TEST(Win32TempDownloadFile, WrittenFilesReplaceTheTargetAndDroppedOnesVanish) {
  TempFolder folder;
  const auto target = folder.path() / "picture.png";
  std::ofstream(target, std::ios::binary) << "old";
  std::string error;
  {
    auto temp = TempDownloadFile::create(folder.path(), error);
    ASSERT_TRUE(temp) << error;
    const std::string bytes = "new contents";
    ASSERT_TRUE(temp->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error)) << error;
    ASSERT_TRUE(temp->persist(target, error)) << error;
  }
  EXPECT_EQ(file_bytes(target), "new contents");
  std::filesystem::path dropped;
  {
    auto temp = TempDownloadFile::create(folder.path(), error);
    ASSERT_TRUE(temp);
    dropped = temp->path();
    EXPECT_TRUE(std::filesystem::exists(dropped));
  }
  EXPECT_FALSE(std::filesystem::exists(dropped));
  // One entry is left, picture.png: persist moved the first temporary file there and the
  // destructor removed the second.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
  EXPECT_FALSE(TempDownloadFile::create(folder.path() / "missing", error));
  EXPECT_FALSE(error.empty());
}
