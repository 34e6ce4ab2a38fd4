// How many wrong passwords, one-time codes, backup codes and recovery keys
// an account or a connection may try: a few within a window, then each try
// is refused unchecked until the oldest wrong one leaves the window. A
// refused try is not checked at all, so it tells nothing about the secret.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

// The refusal while a key must wait.
std::string too_many_attempts_text(std::int64_t wait_seconds);

class AttemptThrottle {
 public:
  AttemptThrottle(std::size_t allowed, std::int64_t window_seconds) : allowed_(allowed), window_(window_seconds) {}

  // Seconds until `key` may try again; 0 when it may try now.
  std::int64_t wait_seconds(const std::string& key, std::int64_t now) const;
  // A wrong secret tried under `key`.
  void failed(const std::string& key, std::int64_t now);
  // The right one: earlier mistakes are forgiven.
  void succeeded(const std::string& key) { failures_.erase(key); }
  std::size_t keys() const { return failures_.size(); }

 private:
  void forget_old(std::int64_t now);
  std::size_t allowed_;
  std::int64_t window_;
  std::map<std::string, std::deque<std::int64_t>> failures_;  // the times of recent wrong tries
};

// Five wrong tries an account in five minutes, ten a connection.
inline constexpr std::size_t ACCOUNT_ATTEMPTS = 5, CONNECTION_ATTEMPTS = 10;
inline constexpr std::int64_t ATTEMPT_WINDOW_SECONDS = 300;
