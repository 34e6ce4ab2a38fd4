#include "ui/repaint.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
using Clock = std::chrono::steady_clock;
thread_local Clock::time_point t_deadline = Clock::time_point::max();
}  // namespace

void request_repaint_after(double seconds) {
  if (std::isnan(seconds)) seconds = 0;
  // A day is as good as never for a frame loop and keeps the sum in range.
  seconds = std::clamp(seconds, 0.0, 86400.0);
  auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  t_deadline = std::min(t_deadline, at);
}

double take_repaint_deadline() {
  if (t_deadline == Clock::time_point::max()) return -1.0;
  double left = std::chrono::duration<double>(t_deadline - Clock::now()).count();
  t_deadline = Clock::time_point::max();
  return std::max(0.0, left);
}
