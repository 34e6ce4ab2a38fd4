// One sender's receive buffer: its Opus decoder and a fixed ring of decoded
// stereo pairs that the playback mixer drains, with the play and fade state
// the mixer keeps per sender.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

struct OpusDecoder;

struct StereoPair {
  float left = 0.0f;
  float right = 0.0f;
};

// Capacity of a receiver's queue: 240 ms. The cut rule keeps at most
// (6 + 5) frames before a push, so one more frame always fits.
constexpr std::size_t RECEIVER_QUEUE_PAIRS = 11520;

// A ring of stereo pairs with a fixed capacity; it never allocates after
// construction and refuses pushes beyond its room.
class PairRing {
 public:
  PairRing() : PairRing(RECEIVER_QUEUE_PAIRS) {}
  explicit PairRing(std::size_t capacity) : data_(new StereoPair[capacity]), capacity_(capacity) {}
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  StereoPair& at(std::size_t i) { return data_[(head_ + i) % capacity_]; }
  const StereoPair& at(std::size_t i) const { return data_[(head_ + i) % capacity_]; }
  bool push(StereoPair p) {
    if (size_ == capacity_) return false;
    data_[(head_ + size_) % capacity_] = p;
    ++size_;
    return true;
  }
  StereoPair pop() {
    StereoPair p = data_[head_];
    head_ = (head_ + 1) % capacity_;
    --size_;
    return p;
  }
  void drop_front(std::size_t n) {
    if (n > size_) n = size_;
    head_ = (head_ + n) % capacity_;
    size_ -= n;
  }
  void clear() { head_ = size_ = 0; }

 private:
  std::unique_ptr<StereoPair[]> data_;
  std::size_t capacity_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// Appends looked at before the buffer is shrunk back towards its target.
constexpr std::size_t DEPTH_HISTORY = 4;

struct OpusDecoderDeleter {
  void operator()(OpusDecoder* d) const;
};

using MonoClock = std::chrono::steady_clock;

// One sender's Opus decoder, kept apart from the receive buffer so that
// decoding never holds the lock the playback takes.
struct VoiceDecoder {
  std::unique_ptr<OpusDecoder, OpusDecoderDeleter> decoder;
  int channels = 1;
};

struct VoiceReceiver {
  int channels = 1;
  PairRing queue;
  float jitter_ms = 0.0f;
  std::optional<MonoClock::time_point> last_arrival;
  MonoClock::time_point last_loud;
  float last_peak = 0.0f;
  float volume = 1.0f;
  bool playing = false;
  std::uint64_t start_wait = 0;
  std::uint64_t fade_in = 144;
  StereoPair fade_from;
  std::uint64_t fade_out = 0;
  StereoPair last_out;
  std::uint32_t pauses = 0;
  std::uint32_t drops = 0;
  // Packets arriving back to back right after a pause are the sender's
  // lead-in, sent at once when its gate opened; their gaps say nothing about
  // the network.
  bool lead_in_burst = false;
  // Queue lengths right after the last appends: the shortest of them is what
  // the buffer really holds beyond its target, whatever the playback phase.
  std::array<std::size_t, DEPTH_HISTORY> recent_depths{};
  std::size_t depth_count = 0;
  std::size_t depth_pos = 0;
};
