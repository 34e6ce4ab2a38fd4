// The main window's frame schedule, driven as the shell drives it.
#include <gtest/gtest.h>

#include <vector>

#include "app/frame_pacer.h"

namespace {
struct Frame {
  bool input_pending = false;  // queued input left for the next frame
  bool changed = false;        // the picture differs from the presented one
};

// Draws while the pacer wants frames; the script says what each frame does
// (frames past its end change nothing). The number of frames drawn.
int run(FramePacer& pacer, const std::vector<Frame>& script) {
  int drawn = 0;
  while (pacer.begin_frame()) {
    const Frame f = drawn < int(script.size()) ? script[drawn] : Frame{};
    pacer.end_frame(f.input_pending, f.changed);
    if (++drawn > 100) break;
  }
  return drawn;
}
}  // namespace

TEST(FramePacer, DrawsOnceAtStartThenOnlyWhenAsked) {
  FramePacer pacer;
  EXPECT_EQ(run(pacer, {{false, true}, {false, false}}), 2) << "the first picture is drawn again to see it settle";
  EXPECT_TRUE(pacer.idle());
  EXPECT_EQ(run(pacer, {}), 0);
  pacer.want(1);
  EXPECT_EQ(run(pacer, {}), 1) << "a repaint of an unchanged picture draws one frame";
  pacer.input_event();
  EXPECT_EQ(run(pacer, {}), FramePacer::FRAMES_AFTER_INPUT);
}

TEST(FramePacer, APageOpenedByABurstOfInputIsDrawnUntilItSettles) {
  // A press and its release arrive in one batch: the toolkit applies the press
  // in the first frame (the button lights up) and the release in the second,
  // which opens a page whose nested auto-sized cards take four more frames.
  FramePacer pacer;
  run(pacer, {{false, false}});
  pacer.input_event();
  const std::vector<Frame> script = {{true, true}, {false, true}, {false, true},
                                     {false, true}, {false, true}, {false, true}};
  EXPECT_EQ(run(pacer, script), int(script.size()) + 1) << "every changed picture is followed by one more";
}

TEST(FramePacer, APictureThatNeverSettlesStopsAfterAFewFrames) {
  FramePacer pacer;
  run(pacer, {{false, false}});
  pacer.want(1);
  const std::vector<Frame> always(50, Frame{false, true});
  EXPECT_EQ(run(pacer, always), 1 + FramePacer::SETTLE_FRAMES_MAX);
  EXPECT_TRUE(pacer.idle());
  // A new event gives it a new count.
  pacer.event();
  pacer.want(1);
  EXPECT_EQ(run(pacer, always), 1 + FramePacer::SETTLE_FRAMES_MAX);
}
