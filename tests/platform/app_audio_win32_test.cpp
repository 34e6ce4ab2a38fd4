// Application sound on Windows: the process-loopback capture opens where the
// system has it and otherwise fails with a reason and nothing left open
// (Wine has no process loopback); the process tree it follows.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

#include "platform/app_audio.h"

TEST(Win32AppAudio, ProcessLoopbackOpensOrFailsCleanlyToNoSound) {
  const AppAudioTarget targets[] = {
      {own_process_id(), false},  // a monitor share: everything but this program
      {own_process_id(), true},   // a window share of this process tree
  };
  for (const AppAudioTarget& target : targets) {
    SCOPED_TRACE(target.include);
    for (int attempt = 0; attempt < 2; ++attempt) {  // a failed attempt leaves nothing in the way of the next
      std::string error;
      const auto started = std::chrono::steady_clock::now();
      auto capture = open_app_audio_capture(target, error);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
      if (!capture) {
        EXPECT_EQ(error.rfind("WASAPI: ", 0), 0u) << error;
        continue;
      }
      std::vector<float> samples;
      EXPECT_TRUE(capture->read(samples, 960, std::chrono::milliseconds(100), error)) << error;
      EXPECT_EQ(samples.size() % APP_AUDIO_CHANNELS, 0u);
      EXPECT_LE(samples.size(), 960u * APP_AUDIO_CHANNELS);
    }
  }
  std::string error;
  EXPECT_FALSE(open_app_audio_capture({0, true}, error));
  EXPECT_FALSE(error.empty());
}

TEST(Win32AppAudio, AProcessBelongsToItsOwnTreeOnly) {
  const std::uint32_t self = own_process_id();
  EXPECT_EQ(self, GetCurrentProcessId());
  EXPECT_TRUE(in_process_tree(self, self));
  EXPECT_FALSE(in_process_tree(self, 0));
  EXPECT_FALSE(in_process_tree(0x7FFFFFF0u, self));  // no such process
}
