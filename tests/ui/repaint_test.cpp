/*
 * Checks the one pending deadline that request_repaint_after sets and take_repaint_deadline
 * returns and clears, a negative result meaning that none is pending.
 */
#include "ui/repaint.h"

#include <gtest/gtest.h>

TEST(Repaint, TheEarliestRequestWinsAndTakingClearsIt) {
  EXPECT_LT(take_repaint_deadline(), 0.0);
  request_repaint_after(1.0);
  request_repaint_after(0.065);
  request_repaint_after(5.0);
  double after = take_repaint_deadline();
  EXPECT_GT(after, 0.0);
  EXPECT_LE(after, 0.065);
  EXPECT_LT(take_repaint_deadline(), 0.0);
}

TEST(Repaint, NegativeAndOddDelaysMeanTheNextFrame) {
  request_repaint_after(-3.0);
  EXPECT_EQ(take_repaint_deadline(), 0.0);
  request_repaint_after(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(take_repaint_deadline(), 0.0);
  // An endless delay still counts as a pending request, just a very distant one.
  request_repaint_after(std::numeric_limits<double>::infinity());
  EXPECT_GT(take_repaint_deadline(), 1000.0);
}
