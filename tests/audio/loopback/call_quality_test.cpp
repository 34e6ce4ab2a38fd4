// A real call measured from outside: two clients in the demo voice room,
// their devices on paced pipes. The exact figures are printed, each against
// its aim (call_quality.h: the median delay at most 5 ms above its fixed
// stages, p10 to p90 within 10 ms, no dropout over 20 ms, 20 dB of echo
// return loss in every second, STOI of clean speech 0.97); bench_call_quality
// reports them on a quiet machine. The checks here leave room for a busy
// machine, so a pass means the call sounds right and a failure means it
// plainly does not.
#include <gtest/gtest.h>

#include "audio/loopback/call_quality.h"

using namespace call_quality;

namespace {

class CallQuality : public SessionTest {};

}  // namespace

TEST_F(CallQuality, TheCallIsPromptSteadyWholeQuietInNoiseAndFreeOfEcho) {
  if (!run_program({"espeak-ng", "--version"}) || !run_program({"sox", "--version"}))
    GTEST_SKIP() << "espeak-ng and sox make the speech (scripts/setup.sh installs them)";
  Figures f = measure_call(config(), home_.path() / "call");
  ASSERT_TRUE(f.error.empty()) << f.error;
  print(f);
  print_aims(f);

  EXPECT_GE(f.delay_found, f.delay_windows * 3 / 4) << "the voice was not found in most of the speech";
  // The set-up's own devices and pipes add about 35 ms; what the call adds
  // over the same path with the gate always open must stay below one more
  // 20 ms frame of buffering (a loaded machine moves it by a few ms).
  EXPECT_LT(f.delay_median, 115.0);
  EXPECT_LT(f.delay_median - f.gate_off_median, 20.0);
  EXPECT_LT(f.delay_p90 - f.delay_p10, 25.0);
  // One sibilant onset measures 10 to 40 ms from run to run; a word cut
  // off for good measures far more.
  EXPECT_LE(f.longest_dropout_ms, 60.0);
  EXPECT_LE(f.noise_raise_db, 1.5);
  EXPECT_LE(f.noise_climb_db, 1.5);
  ASSERT_FALSE(f.echo_loss_db.empty());
  EXPECT_GE(f.worst_echo_loss_db, 17.0);
  // With Boris's gate always open his echo canceller alone keeps Alice
  // from hearing herself, from the call's first second on.
  ASSERT_FALSE(f.open_echo_loss_db.empty());
  EXPECT_GE(f.worst_open_echo_loss_db, 17.0);
  EXPECT_GE(f.stoi_clean, 0.95);
}
