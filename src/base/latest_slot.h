// A one-place mailbox between two stages of a real-time path: the producer
// never waits and a newer value replaces one not taken yet, so a consumer
// that falls behind gets the newest value instead of a growing backlog of
// old ones. The delay it adds stays below one consumer turn; the frame rate
// falls instead. The replaced values are counted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

template <class T>
class LatestSlot {
 public:
  // Puts `value` in. A value still waiting is replaced and handed back, so
  // that its buffers can be used again; once the slot is closed `value`
  // itself comes back.
  std::optional<T> put(T value) {
    std::optional<T> replaced;
    {
      std::lock_guard held(lock_);
      if (closed_) return std::optional<T>(std::move(value));
      if (value_) {
        replaced = std::move(value_);
        ++dropped_;
      }
      value_ = std::move(value);
    }
    ready_.notify_one();
    return replaced;
  }
  // The waiting value, if any; the slot is empty after it.
  std::optional<T> take() {
    std::lock_guard held(lock_);
    return std::exchange(value_, std::nullopt);
  }
  // Waits up to `wait` for a value. `closed` tells that none will come.
  std::optional<T> take_for(std::chrono::steady_clock::duration wait, bool& closed) {
    std::unique_lock held(lock_);
    ready_.wait_for(held, wait, [&] { return value_.has_value() || closed_; });
    closed = closed_ && !value_;
    return std::exchange(value_, std::nullopt);
  }
  // No value is taken after this; what waits may still be taken.
  void close() {
    {
      std::lock_guard held(lock_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // Values replaced before anyone took them.
  std::uint64_t dropped() const {
    std::lock_guard held(lock_);
    return dropped_;
  }

 private:
  mutable std::mutex lock_;
  std::condition_variable ready_;
  std::optional<T> value_;
  std::uint64_t dropped_ = 0;
  bool closed_ = false;
};
