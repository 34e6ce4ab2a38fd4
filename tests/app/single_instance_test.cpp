/*
 * Checks how a start of the client becomes the only instance or hands its request to the one
 * already running. A start claims window.lock in the app-data folder. One that fails to get it
 * leaves a bare join code or the word "focus" in invitation.txt, and the running client polls for
 * that file, acts on it and removes it. TempAppData has to exist before a claim is made, as it
 * decides which folder is used. The claims are kept in named variables because the lock lasts only
 * as long as the claim object.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/handoff.h"
#include "app/single_instance.h"
#include "temp_app_data.h"

namespace {
// A missing file gives an empty string, not an error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The temporary stream is closed at the end of the statement, so the content is written out before
// the next step looks at it.
void write_file(const std::filesystem::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
}  // namespace

// The prefix has to match in case, slashes at the end are dropped, and the rest must be ASCII. The
// Cyrillic entry has twelve letters but 24 bytes in UTF-8, and a trailing line end already makes
// thirteen characters.
TEST(JoinLink, AcceptsOnlyTwelveOrTwentyTwoLettersAndDigits) {
  struct Case {
    const char* text;
    std::optional<std::string> code;
  } cases[] = {
      {"kestrune://join/abcDEF123456", "abcDEF123456"},
      {"kestrune://join/abcDEF123456///", "abcDEF123456"},
      {"kestrune://join/abcdefghij0123456789XY", "abcdefghij0123456789XY"},
      {"kestrune://join/abcdefghij0123456789XY/", "abcdefghij0123456789XY"},
      {"kestrune://join/abcDEF12345", std::nullopt},              // 11
      {"kestrune://join/abcDEF1234567", std::nullopt},            // 13
      {"kestrune://join/abcdefghij0123456789X", std::nullopt},    // 21
      {"kestrune://join/abcdefghij0123456789XYZ", std::nullopt},  // 23
      {"kestrune://join/abcDEF-23456", std::nullopt},
      {"kestrune://join/abcDEF_23456", std::nullopt},
      {"kestrune://join/abcDEF123456?x=1", std::nullopt},
      {"kestrune://join/abcDEF12345#", std::nullopt},
      {"Kestrune://join/abcDEF123456", std::nullopt},
      {"kestrune://join/", std::nullopt},
      {"kestrune://join/////", std::nullopt},
      {"kestrune://join", std::nullopt},
      {"", std::nullopt},
      {"kestrune://join/абвгдеёжзийк", std::nullopt},
      {"kestrune://join/abcDEF123456\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_join_link(c.text), c.code) << c.text;
}

TEST(SingleInstance, FirstStartClaimsAndClearsAStaleInvitation) {
  TempAppData data;
  // Nothing has been claimed yet, so the folder does not exist and the stale file could not be
  // written without this.
  std::filesystem::create_directories(data.folder());
  write_file(data.folder() / "invitation.txt", "focus");
  InstanceClaim first = claim_single_instance(std::nullopt);
  EXPECT_TRUE(first.claimed);
  EXPECT_FALSE(std::filesystem::exists(data.folder() / "invitation.txt"));
  EXPECT_TRUE(std::filesystem::exists(data.folder() / "window.lock"));
}

TEST(SingleInstance, FirstStartWithALinkHandsTheCodeToItself) {
  TempAppData data;
  std::filesystem::create_directories(data.folder());
  // This leftover has the form of a valid code itself, so the check below passes only if the new
  // code replaces it.
  write_file(data.folder() / "invitation.txt", "stalestale12");
  InstanceClaim first = claim_single_instance(std::string("kestrune://join/abcDEF123456/"));
  EXPECT_TRUE(first.claimed);
  EXPECT_EQ(read_file(data.folder() / "invitation.txt"), "abcDEF123456");
}

TEST(SingleInstance, SecondStartLeavesTheBareCodeOrFocus) {
  TempAppData data;
  // The folder is not created here beforehand; the claim has to do that itself.
  InstanceClaim first = claim_single_instance(std::nullopt);
  ASSERT_TRUE(first.claimed);
  // flock is per open file description, so a second open in this process competes like another process.
  InstanceClaim second = claim_single_instance(std::string("kestrune://join/abcDEF123456"));
  EXPECT_FALSE(second.claimed);
  EXPECT_EQ(read_file(data.folder() / "invitation.txt"), "abcDEF123456");
  // A link that cannot be parsed still counts as a start: it asks for focus and replaces the code
  // left before it.
  InstanceClaim third = claim_single_instance(std::string("kestrune://join/bad"));
  EXPECT_FALSE(third.claimed);
  EXPECT_EQ(read_file(data.folder() / "invitation.txt"), "focus");
  InstanceClaim fourth = claim_single_instance(std::nullopt);
  EXPECT_FALSE(fourth.claimed);
  EXPECT_EQ(read_file(data.folder() / "invitation.txt"), "focus");
  // Only the hand-off and the lock may remain, so a temporary file left behind by writing would
  // fail here.
  for (const auto& entry : std::filesystem::directory_iterator(data.folder()))
    EXPECT_EQ(entry.path().extension(), entry.path().filename() == "invitation.txt" ? ".txt" : ".lock");
}

TEST(SingleInstance, ClosingTheFirstInstanceFreesTheLock) {
  TempAppData data;
  {
    // The inner scope destroys the claim, and that alone has to release the lock.
    InstanceClaim first = claim_single_instance(std::nullopt);
    ASSERT_TRUE(first.claimed);
  }
  InstanceClaim again = claim_single_instance(std::nullopt);
  EXPECT_TRUE(again.claimed);
}

TEST(Handoff, RunningInstanceTakesTheCodeAndComesForward) {
  TempAppData data;
  std::filesystem::create_directories(data.folder());
  AppState app;
  Instant now = Clock::now();
  // The app reads the test's variable by reference, so adding to it moves the app's time without
  // waiting.
  app.clock = [&] { return now; };
  // Makes the first look due at once.
  app.handoff_due = now;
  int focused = 0;
  app.gui.focus_main_window = [&] { ++focused; };

  write_handoff(data.folder(), "abcDEF123456");
  poll_invitation(app);
  EXPECT_EQ(app.pending_join_code, "abcDEF123456");
  EXPECT_EQ(focused, 1);
  EXPECT_FALSE(std::filesystem::exists(data.folder() / "invitation.txt"));

  // Not looked at again before the interval has passed.
  write_handoff(data.folder(), "focus");
  // At 600 ms the look is not due, at 660 ms it is. The early poll must not push the due time
  // further on, or the second one would find nothing to do.
  now += std::chrono::milliseconds(600);
  poll_invitation(app);
  EXPECT_TRUE(std::filesystem::exists(data.folder() / "invitation.txt"));
  now += std::chrono::milliseconds(60);
  poll_invitation(app);
  EXPECT_FALSE(std::filesystem::exists(data.folder() / "invitation.txt"));
  EXPECT_EQ(focused, 2);
  EXPECT_EQ(app.pending_join_code, "abcDEF123456");  // focus leaves a waiting code alone

  // A hand-written line end makes the content invalid: only focus.
  app.pending_join_code.clear();
  std::ofstream(data.folder() / "invitation.txt") << "abcDEF123456\n";
  now += HANDOFF_INTERVAL;
  poll_invitation(app);
  EXPECT_EQ(app.pending_join_code, "");
  EXPECT_EQ(focused, 3);
}
