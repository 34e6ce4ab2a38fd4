// The client's own files under attack from another program or user: links,
// pipes and swollen files in the app-data folder, and folders or keys that
// others can reach.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>

#include "app/private_storage.h"
#include "app/single_instance.h"
#include "net/session_store.h"
#include "platform/app_data.h"
#include "state/settings.h"
#include "temp_app_data.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
void write_file(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// What a reader made of a planted file; "" when it took nothing.
using Reader = std::function<std::string(const fs::path& folder)>;

std::string handoff_code(const fs::path& folder) {
  HandoffRead read = take_handoff(folder);
  return read.found ? "found:" + read.code.value_or("") : "";
}
std::string settings_text(const fs::path& folder) {
  nlohmann::json doc = read_settings_file(folder / "settings.json");
  return doc.empty() ? "" : doc.dump();
}
std::string session_token(const fs::path& folder) { return read_session_token(session_file_path(folder)); }

// Calls the reader on another thread: one that waits on a pipe fails the
// test, and the pipe is opened from here to let it go.
std::string read_without_waiting(const Reader& reader, const fs::path& folder, const fs::path& planted) {
  auto pending = std::async(std::launch::async, [&] { return reader(folder); });
  if (pending.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "waited on " << planted;
    int writer = ::open(planted.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  return pending.get();
}
}  // namespace

TEST(PrivateStorage, LinksPipesAndLargeFilesAreNeverTakenByTheThreeReaders) {
  TempAppData data;
  ::setenv("XDG_CONFIG_HOME", (data.base() / "config").c_str(), 1);
  const fs::path folder = data.folder();
  ASSERT_EQ(prepare_private_folder(folder), FolderCheck::ready);
  // What each file would yield if it were read; the readers must yield nothing.
  const fs::path elsewhere = data.base() / "elsewhere";
  fs::create_directories(elsewhere);
  write_session_token(elsewhere / "session.bin", "stolen-token");
  write_file(elsewhere / "invitation.txt", "abcDEF123456");
  write_file(elsewhere / "settings.json", R"({"space":7})");
  struct Target {
    const char* name;
    Reader reader;
    std::string honest;  // what the same content gives as a plain file
    std::size_t large;   // a size above the reader's limit
  } targets[] = {
      {"invitation.txt", handoff_code, "found:abcDEF123456", HANDOFF_READ_LIMIT + 1},
      {"settings.json", settings_text, R"({"space":7})", SETTINGS_FILE_MAX_BYTES + 1},
      {"session.bin", session_token, "stolen-token", SESSION_FILE_MAX_BYTES + 1},
  };
  for (const auto& t : targets) {
    const fs::path planted = folder / t.name;
    fs::copy_file(elsewhere / t.name, planted);
    EXPECT_EQ(t.reader(folder), t.honest) << t.name;
    fs::remove(planted);

    fs::create_symlink(elsewhere / t.name, planted);
    EXPECT_EQ(t.reader(folder), "") << t.name << " as a link";
    fs::remove(planted);

    ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
    EXPECT_EQ(read_without_waiting(t.reader, folder, planted), "") << t.name << " as a pipe";
    fs::remove(planted);

    // Valid at the front, padded past the limit with white space.
    std::string big = t.name == std::string("session.bin") ? std::string(t.large, 'x') : std::string();
    if (big.empty()) {
      std::ifstream in(elsewhere / t.name, std::ios::binary);
      big.assign(std::istreambuf_iterator<char>(in), {});
      big.resize(t.large, ' ');
    }
    write_file(planted, big);
    EXPECT_EQ(t.reader(folder), "") << t.name << " too large";
    fs::remove(planted);
  }
  EXPECT_TRUE(fs::exists(elsewhere / "invitation.txt"));  // removing the link left its target
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(PrivateStorage, TheAppDataFolderIsMadePrivateAndAnOpenOneIsRefused) {
  TempAppData data;
  const mode_t old_umask = ::umask(022);
  InstanceClaim fresh = claim_single_instance(std::nullopt);
  EXPECT_TRUE(fresh.claimed);
  EXPECT_EQ(fresh.folder, FolderCheck::ready);
  struct stat st {};
  ASSERT_EQ(::stat(data.folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fresh.lock.close();

  ASSERT_EQ(::chmod(data.folder().c_str(), 0777), 0);
  write_file(data.folder() / "invitation.txt", "focus");
  InstanceClaim open = claim_single_instance(std::string("kestrune://join/abcDEF123456"));
  EXPECT_FALSE(open.claimed);
  EXPECT_EQ(open.folder, FolderCheck::exposed);
  auto notice = app_data_folder_notice(open.folder, data.folder());
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find(data.folder().string()), std::string::npos);
  EXPECT_NE(notice->find("chmod 700"), std::string::npos);
  // Nothing in the refused folder was taken.
  EXPECT_TRUE(fs::exists(data.folder() / "invitation.txt"));
  ::umask(old_umask);
}

TEST(PrivateStorage, EveryRefusalHasARussianNoticeAndAUsableStateNone) {
  const fs::path where = "/home/u/.local/share/Kestrune2";
  EXPECT_FALSE(app_data_folder_notice(FolderCheck::ready, where));
  for (FolderCheck check : {FolderCheck::foreign, FolderCheck::exposed, FolderCheck::failed}) {
    auto text = app_data_folder_notice(check, where);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("апк"), std::string::npos) << *text;
    EXPECT_NE(text->find(where.string()), std::string::npos) << *text;
  }
  EXPECT_FALSE(secret_key_notice(SecretKeyState::usable, "/k"));
  EXPECT_FALSE(secret_key_notice(SecretKeyState::missing, "/k"));
  EXPECT_EQ(secret_key_notice(SecretKeyState::exposed, "/k"),
            "Файл ключа /k доступен другим пользователям, поэтому вход не сохраняется. Удалите его или закройте "
            "доступ (chmod 600).");
}
