// A record of what the loopback service received or passed on, for tests
// that ask what reached it. Off unless a test turns it on, and bounded when
// on: the oldest entries go once it holds more than its count or bytes, so
// a long run or a flood of large frames never grows the service without end.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

struct RecordLimits {
  std::size_t entries = 0;  // 0: keep nothing
  std::size_t bytes = 0;

  // What the tests' services keep: far more than any one test reads.
  static constexpr RecordLimits for_tests() { return {20'000, 128u << 20}; }
};

// Not locked: its owner holds the lock that guards it.
template <class T>
class BoundedRecord {
 public:
  void set_limits(RecordLimits limits) {
    limits_ = limits;
    trim();
  }
  bool on() const { return limits_.entries > 0; }
  void add(T item, std::size_t bytes) {
    if (!on()) return;
    entries_.emplace_back(std::move(item), bytes);
    bytes_ += bytes;
    trim();
  }
  std::vector<T> items() const {
    std::vector<T> out;
    out.reserve(entries_.size());
    for (const auto& [item, bytes] : entries_) out.push_back(item);
    return out;
  }
  template <class F>
  void for_each(F&& visit) const {
    for (const auto& [item, bytes] : entries_) visit(item);
  }
  void clear() {
    entries_.clear();
    bytes_ = 0;
  }
  std::size_t bytes() const { return bytes_; }

 private:
  void trim() {
    while (!entries_.empty() && (entries_.size() > limits_.entries || bytes_ > limits_.bytes)) {
      bytes_ -= entries_.front().second;
      entries_.pop_front();
    }
  }
  RecordLimits limits_;
  std::deque<std::pair<T, std::size_t>> entries_;
  std::size_t bytes_ = 0;
};
