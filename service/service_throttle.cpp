#include "service_throttle.h"

#include <algorithm>

std::string too_many_attempts_text(std::int64_t wait_seconds) {
  return "Слишком много попыток. Попробуйте через " + std::to_string(std::max<std::int64_t>(wait_seconds, 1)) + " с";
}

std::int64_t AttemptThrottle::wait_seconds(const std::string& key, std::int64_t now) const {
  auto it = failures_.find(key);
  if (it == failures_.end()) return 0;
  std::size_t recent = 0;
  std::int64_t oldest_recent = now;
  for (std::int64_t at : it->second)
    if (at > now - window_) {
      if (recent == 0) oldest_recent = at;
      ++recent;
    }
  if (recent < allowed_) return 0;
  return std::max<std::int64_t>(oldest_recent + window_ - now, 1);
}

void AttemptThrottle::failed(const std::string& key, std::int64_t now) {
  auto& times = failures_[key];
  times.push_back(now);
  while (times.size() > allowed_) times.pop_front();
  // Keys whose mistakes are all out of the window are dropped, so a flood of
  // made-up logins keeps no more than one window's worth.
  if (failures_.size() > 1024) forget_old(now);
}

void AttemptThrottle::forget_old(std::int64_t now) {
  std::erase_if(failures_, [&](const auto& entry) { return entry.second.back() <= now - window_; });
}
