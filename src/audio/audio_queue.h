// Single-producer single-consumer queue with a fixed room, for hand-overs
// out of audio callbacks: sending never blocks or allocates, a full queue
// refuses the value. The consumer may wait for the next value; it learns when
// the producer has gone.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace detail {
template <class T>
struct SpscCore {
  explicit SpscCore(std::size_t capacity) : slots(capacity + 1) {}
  std::vector<T> slots;  // one slot stays free to tell full from empty
  std::atomic<std::size_t> head{0};
  std::atomic<std::size_t> tail{0};
  std::atomic<bool> sender_alive{true};
  std::atomic<bool> receiver_alive{true};
  std::atomic<std::uint32_t> signal{0};  // moves on every push and on the sender's end
};
}  // namespace detail

template <class T>
class SpscSender {
 public:
  SpscSender() = default;
  explicit SpscSender(std::shared_ptr<detail::SpscCore<T>> core) : core_(std::move(core)) {}
  SpscSender(SpscSender&&) noexcept = default;
  SpscSender& operator=(SpscSender&& o) noexcept {
    release();
    core_ = std::move(o.core_);
    return *this;
  }
  ~SpscSender() { release(); }

  bool try_send(const T& value) {
    if (!core_ || !core_->receiver_alive.load(std::memory_order_acquire)) return false;
    std::size_t tail = core_->tail.load(std::memory_order_relaxed);
    std::size_t next = (tail + 1) % core_->slots.size();
    if (next == core_->head.load(std::memory_order_acquire)) return false;
    core_->slots[tail] = value;
    core_->tail.store(next, std::memory_order_release);
    core_->signal.fetch_add(1, std::memory_order_release);
    core_->signal.notify_one();
    return true;
  }
  explicit operator bool() const { return core_ != nullptr; }

 private:
  void release() {
    if (!core_) return;
    core_->sender_alive.store(false, std::memory_order_release);
    core_->signal.fetch_add(1, std::memory_order_release);
    core_->signal.notify_one();
    core_.reset();
  }
  std::shared_ptr<detail::SpscCore<T>> core_;
};

template <class T>
class SpscReceiver {
 public:
  SpscReceiver() = default;
  explicit SpscReceiver(std::shared_ptr<detail::SpscCore<T>> core) : core_(std::move(core)) {}
  SpscReceiver(SpscReceiver&&) noexcept = default;
  SpscReceiver& operator=(SpscReceiver&& o) noexcept {
    release();
    core_ = std::move(o.core_);
    return *this;
  }
  ~SpscReceiver() { release(); }

  bool try_recv(T& out) {
    if (!core_) return false;
    std::size_t head = core_->head.load(std::memory_order_relaxed);
    if (head == core_->tail.load(std::memory_order_acquire)) return false;
    out = std::move(core_->slots[head]);
    core_->head.store((head + 1) % core_->slots.size(), std::memory_order_release);
    return true;
  }
  // Waits for the next value; false once the sender is gone and nothing is left.
  bool recv(T& out) {
    if (!core_) return false;
    for (;;) {
      std::uint32_t seen = core_->signal.load(std::memory_order_acquire);
      if (try_recv(out)) return true;
      if (!core_->sender_alive.load(std::memory_order_acquire)) return try_recv(out);
      core_->signal.wait(seen, std::memory_order_acquire);
    }
  }
  explicit operator bool() const { return core_ != nullptr; }

 private:
  void release() {
    if (!core_) return;
    core_->receiver_alive.store(false, std::memory_order_release);
    core_.reset();
  }
  std::shared_ptr<detail::SpscCore<T>> core_;
};

template <class T>
std::pair<SpscSender<T>, SpscReceiver<T>> make_spsc_queue(std::size_t capacity) {
  auto core = std::make_shared<detail::SpscCore<T>>(capacity);
  return {SpscSender<T>(core), SpscReceiver<T>(core)};
}
