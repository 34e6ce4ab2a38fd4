/*
 * Runs the address-opening functions against a small shell script that stands in for the desktop's
 * opener and writes down its arguments. The fixture makes that script in a fresh folder for each
 * test; a test hands over an address, then seen() waits for the record and returns it. A refused
 * address is recognised by a false result and by the absence of a record.
 */
#include "platform/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class OpenUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs out of each other's folder, so
    // remove_all cannot delete one still in use.
    dir_ = fs::temp_directory_path() / ("kestrune-open-url-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    out_ = dir_ / "seen.txt";
    opener_ = dir_ / "opener";
    // The stand-in records how many arguments it got and each one on its own line.
    std::ofstream(opener_) << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                           << out_.string() << ".tmp'\nmv '" << out_.string() << ".tmp' '" << out_.string() << "'\n";
    fs::permissions(opener_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The opener runs without us waiting for it: poll for what it wrote.
  std::string seen() {
    // The script renames its finished .tmp file, so once seen.txt exists it is complete. After 200
    // rounds of 10 ms, about two seconds, the wait gives up and the result is an empty string.
    for (int i = 0; i < 200 && !fs::exists(out_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_, out_, opener_;
};

}  // namespace

TEST_F(OpenUrl, TheAddressReachesTheOpenerAsOneUntouchedArgument) {
  // Had a shell evaluated this address, touch would have created the file "owned". The leading 1
  // expected below is the argument count.
  const std::string url = "https://a.example/p?q=$(touch " + (dir_ / "owned").string() + ")&x='y';z`w` \"v\"";
  ASSERT_TRUE(open_url_with(opener_.c_str(), url));
  EXPECT_EQ(seen(), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "owned"));
}

TEST_F(OpenUrl, OnlyWebAddressesAreHandedOn) {
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-https://a", "", "https://a\nb",
                              "ftp://a.example", "HTTPS://a.example"}) {
    EXPECT_FALSE(open_url_with(opener_.c_str(), refused)) << refused;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_TRUE(is_openable_url("http://a.example"));
  EXPECT_TRUE(is_openable_url("https://a.example/жж"));
}

TEST_F(OpenUrl, AMissingOpenerIsReportedNotThrown) {
  EXPECT_FALSE(open_url_with((dir_ / "no-such-program").c_str(), "https://a.example"));
}

TEST_F(OpenUrl, TheDesktopOpenerHandsTheAddressToTheBrowserSetting) {
  if (std::system("command -v xdg-open >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdg-open is not installed";
  // With the desktop variables cleared, xdg-open takes its generic way, which follows BROWSER.
  setenv("BROWSER", opener_.c_str(), 1);
  unsetenv("XDG_CURRENT_DESKTOP");
  unsetenv("DESKTOP_SESSION");
  unsetenv("KDE_FULL_SESSION");
  unsetenv("GNOME_DESKTOP_SESSION_ID");
  ASSERT_TRUE(open_url("https://a.example/room?x=1"));
  EXPECT_EQ(seen(), "1\nhttps://a.example/room?x=1\n");
}
