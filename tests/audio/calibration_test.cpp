/*
 * Checks how room levels recorded one by one turn into a suggested noise gate. A run is started,
 * fed with levels and then read: an unfinished run reports its progress, a finished one gives its
 * result once. The run's state sits in the engine, so every test makes a new engine.
 */
#include <gtest/gtest.h>

#include "audio/calibration.h"

namespace {

// 150 levels whose 80th percentile (after the first 20) is `level`.
CalibrationResult measure(float level, float others = 0.0f, float first = 0.0f) {
  auto e = new_shared_voice_engine();
  start_noise_calibration(*e);
  for (int i = 0; i < 20; ++i) record_calibration_level(*e, first);
  // 130 sorted levels; position 104 holds `level`.
  for (int i = 0; i < 104; ++i) record_calibration_level(*e, others);
  // These 26 values fill sorted positions 104 to 129 when `level` is above `others`, so the
  // percentile falls on the lowest of them.
  for (int i = 0; i < 26; ++i) record_calibration_level(*e, level);
  return calibrate_noise_floor(*e);
}

}  // namespace

TEST(Calibration, ThePercentileOfRoomNoiseSuggestsAGate) {
  using Kind = CalibrationResult::Kind;
  struct Case {
    float level;
    Kind kind;
    std::uint32_t gate;
  };
  // The usable range ends between 0.02 and 0.0201, and zero, tiny or non-finite levels fail too. A
  // level of 0.0001 still suggests 1, since a gate of 0 would let every frame through.
  const Case cases[] = {
      {0.001f, Kind::done, 3}, {0.0001f, Kind::done, 1},    {0.0196f, Kind::done, 46},
      {0.02f, Kind::done, 46}, {0.0201f, Kind::failed, 0},  {0.0f, Kind::failed, 0},
      {NAN, Kind::failed, 0},  {INFINITY, Kind::failed, 0}, {1e-8f, Kind::failed, 0},
  };
  for (const Case& c : cases) {
    CalibrationResult r = measure(c.level);
    EXPECT_EQ(r.kind, c.kind) << c.level;
    EXPECT_EQ(r.gate, c.gate) << c.level;
  }
}

TEST(Calibration, AClickInTheFirstFramesIsIgnored) {
  CalibrationResult r = measure(0.001f, 0.0005f, 0.9f);
  EXPECT_EQ(r.kind, CalibrationResult::Kind::done);
  EXPECT_EQ(r.gate, 3u);
}

TEST(Calibration, ProgressIsReportedAndTheResultIsTakenOnce) {
  auto e = new_shared_voice_engine();
  EXPECT_EQ(calibrate_noise_floor(*e).kind, CalibrationResult::Kind::not_running);
  EXPECT_FALSE(record_calibration_level(*e, 0.001f));
  start_noise_calibration(*e);
  // 75 of the 150 levels make the progress 0.5.
  for (int i = 0; i < 75; ++i) EXPECT_TRUE(record_calibration_level(*e, 0.001f));
  CalibrationResult half = calibrate_noise_floor(*e);
  EXPECT_EQ(half.kind, CalibrationResult::Kind::progress);
  EXPECT_FLOAT_EQ(half.progress, 0.5f);
  start_noise_calibration(*e);  // starts over
  EXPECT_FLOAT_EQ(calibrate_noise_floor(*e).progress, 0.0f);
  for (int i = 0; i < 160; ++i) EXPECT_TRUE(record_calibration_level(*e, 0.001f));  // full still counts
  EXPECT_EQ(calibrate_noise_floor(*e).kind, CalibrationResult::Kind::done);
  EXPECT_EQ(calibrate_noise_floor(*e).kind, CalibrationResult::Kind::not_running);
}

TEST(Calibration, StartingClearsTheLoopedBackVoice) {
  auto e = new_shared_voice_engine();
  {
    // The block gives the lock back before start_noise_calibration, which clears these same
    // receivers.
    std::lock_guard held(e->lock);
    e->receivers[1];
  }
  start_noise_calibration(*e);
  std::lock_guard held(e->lock);
  EXPECT_TRUE(e->receivers.empty());
}
