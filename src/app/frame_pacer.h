// When the main window draws a frame. The client draws only when something
// asks: an event, a repaint, a deadline. Input is followed by a few frames so
// hover and release effects show; the toolkit applies a burst of queued input
// one step a frame; and a frame whose picture or layout changed may hold sizes
// measured in that very frame (a card sized by its content, a dialog's first
// frame), so it is drawn again until both stay the same, a few frames at most.
#pragma once

#include <algorithm>

class FramePacer {
 public:
  static constexpr int FRAMES_AFTER_INPUT = 2;
  // Frames drawn after the input was applied only because the frame changed:
  // a page of cards nested in auto-sized columns settles within four.
  static constexpr int SETTLE_FRAMES_MAX = 5;

  // At least `frames` more frames.
  void want(int frames) { wanted_ = std::max(wanted_, frames); }
  // Any event starts the settling count again.
  void event() { settle_ = 0; }
  void input_event() {
    event();
    want(FRAMES_AFTER_INPUT);
  }
  bool idle() const { return wanted_ <= 0; }
  // Takes one wanted frame; false when none is wanted.
  bool begin_frame() {
    if (wanted_ <= 0) return false;
    --wanted_;
    return true;
  }
  // After a frame: whether input is still queued for the next one, and whether
  // the picture or the layout differs from the frame before.
  void end_frame(bool input_pending, bool picture_changed) {
    if (input_pending) {
      // Still applying input: the settling starts once it is all in.
      settle_ = 0;
      want(1);
      return;
    }
    if (!picture_changed) {
      settle_ = 0;
      return;
    }
    if (settle_ < SETTLE_FRAMES_MAX) {
      ++settle_;
      want(1);
    }
  }

 private:
  int wanted_ = 1;  // the first frame
  int settle_ = 0;
};
