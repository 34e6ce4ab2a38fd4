// Bounded multi-producer, single-consumer queue with non-blocking sends.
// Both queues between the interface and the workers are built on it: a full
// queue drops the entry (the caller decides what that means), nothing waits.
// A queue may also be bounded by weight (bytes, say): it then takes an entry
// only while the entries waiting weigh less than the bound together with it,
// and always when it is empty, so no single entry is refused for ever.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

enum class SendError { none, full, closed };

namespace detail {
template <class T>
struct ChannelCore {
  explicit ChannelCore(std::size_t cap) : capacity(cap) {}
  std::mutex lock;
  std::deque<T> items;
  std::size_t capacity;
  // Weighing: set before the first send and never changed.
  std::function<std::size_t(const T&)> weigh;
  std::size_t weight_capacity = SIZE_MAX;
  std::deque<std::size_t> weights;  // of `items`, when weighed
  std::size_t weight = 0;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::function<void()> waker;  // called on every push and when the last sender goes

  void wake(std::unique_lock<std::mutex>& held) {
    auto w = waker;
    held.unlock();
    if (w) w();
  }
};
}  // namespace detail

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) { attach(); }
  Sender(const Sender& o) : core_(o.core_) { attach(); }
  Sender(Sender&& o) noexcept : core_(std::move(o.core_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(core_, o.core_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues the value when there is room. On failure the value is left as it was,
  // so the caller still holds it.
  SendError try_send(T&& value) const {
    if (!core_) return SendError::closed;
    const std::size_t w = core_->weigh ? core_->weigh(value) : 0;
    std::unique_lock held(core_->lock);
    if (!core_->receiver_alive) return SendError::closed;
    if (core_->items.size() >= core_->capacity) return SendError::full;
    if (core_->weigh) {
      if (!core_->items.empty() && w > core_->weight_capacity - std::min(core_->weight, core_->weight_capacity))
        return SendError::full;
      core_->weights.push_back(w);
      core_->weight += w;
    }
    core_->items.push_back(std::move(value));
    core_->wake(held);
    return SendError::none;
  }
  SendError try_send(const T& value) const {
    T copy = value;
    return try_send(std::move(copy));
  }

  // How many entries wait to be taken.
  std::size_t waiting() const {
    if (!core_) return 0;
    std::lock_guard held(core_->lock);
    return core_->items.size();
  }
  std::size_t capacity() const { return core_ ? core_->capacity : 0; }
  explicit operator bool() const { return core_ != nullptr; }

 private:
  void attach() {
    if (!core_) return;
    std::lock_guard held(core_->lock);
    ++core_->senders;
  }
  // The reference is taken out first: the core (and its mutex) may go with it,
  // so it must outlive the lock.
  void detach() {
    if (!core_) return;
    auto core = std::move(core_);
    std::unique_lock held(core->lock);
    if (--core->senders == 0) core->wake(held);
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    release();
    core_ = std::move(o.core_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  std::optional<T> try_recv() {
    if (!core_) return std::nullopt;
    std::lock_guard held(core_->lock);
    if (core_->items.empty()) return std::nullopt;
    T value = std::move(core_->items.front());
    core_->items.pop_front();
    if (!core_->weights.empty()) {
      core_->weight -= core_->weights.front();
      core_->weights.pop_front();
    }
    return value;
  }
  // No sender is left and nothing waits: the queue will never yield again.
  bool finished() const {
    if (!core_) return true;
    std::lock_guard held(core_->lock);
    return core_->senders == 0 && core_->items.empty();
  }
  std::size_t waiting() const {
    if (!core_) return 0;
    std::lock_guard held(core_->lock);
    return core_->items.size();
  }
  // The waker runs on the sending thread: it must only signal, never block.
  void set_waker(std::function<void()> waker) {
    if (!core_) return;
    std::lock_guard held(core_->lock);
    core_->waker = std::move(waker);
  }

 private:
  void release() {
    if (!core_) return;
    auto core = std::move(core_);
    std::deque<T> dropped;
    std::function<void()> waker;
    {
      std::lock_guard held(core->lock);
      core->receiver_alive = false;
      dropped.swap(core->items);
      core->weights.clear();
      core->weight = 0;
      waker.swap(core->waker);
    }
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto core = std::make_shared<detail::ChannelCore<T>>(capacity);
  return {Sender<T>(core), Receiver<T>(core)};
}

// A queue bounded by count and by the summed `weigh` of what waits.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_weighed_channel(std::size_t capacity, std::size_t weight_capacity,
                                                       std::function<std::size_t(const T&)> weigh) {
  auto core = std::make_shared<detail::ChannelCore<T>>(capacity);
  core->weigh = std::move(weigh);
  core->weight_capacity = weight_capacity;
  return {Sender<T>(core), Receiver<T>(core)};
}
