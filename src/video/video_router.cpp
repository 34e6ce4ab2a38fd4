/*
 * Brings the video packets of many senders to one decoder thread per sender and the resulting
 * pictures to a shared VideoFrameStore. The router thread passes each packet through
 * VideoRouteTable::route into the sender's queue; the decoder thread takes what waits as a batch,
 * decodes it, stores the newest picture and asks for a repaint. The store's lock covers only its
 * fields, never the decoding. Threads end through their queues: once the router's last sender is
 * gone, its table is cleared, which ends the decoders.
 */
#include "video/video_router.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include <libyuv/scale.h>

#include "platform/audio_thread.h"

namespace {
constexpr std::size_t VIDEO_THREAD_STACK_BYTES = 2u * 1024 * 1024;

// A receiving end that waits: the queue only offers non-blocking takes, so a
// waker rings this bell on every send and when the last sender goes.
template <class T>
class WaitingReceiver {
 public:
  explicit WaitingReceiver(Receiver<T> rx) : rx_(std::move(rx)), bell_(std::make_shared<Bell>()) {
    // The waker holds the bell by shared_ptr, so a ring stays valid even if this object is already
    // gone.
    rx_.set_waker([bell = bell_] {
      {
        std::lock_guard held(bell->lock);
        // Set under the lock so that a waiting thread cannot miss it between testing the flag and
        // falling asleep.
        bell->rung = true;
      }
      bell->cv.notify_one();
    });
  }
  // The next entry if one waits, without waiting.
  std::optional<T> try_next() { return rx_.try_recv(); }
  // The next entry; none once the queue is finished.
  std::optional<T> next() {
    for (;;) {
      if (auto value = rx_.try_recv()) return value;
      if (rx_.finished()) return std::nullopt;
      std::unique_lock held(bell_->lock);
      // An entry that arrives after try_recv found nothing has left `rung` true, so this wait
      // returns at once.
      bell_->cv.wait(held, [&] { return bell_->rung; });
      // One ring may stand for several entries: the loop takes entries until none is left before
      // it waits again. A leftover ring costs one extra round.
      bell_->rung = false;
    }
  }

 private:
  struct Bell {
    std::mutex lock;
    std::condition_variable cv;
    bool rung = false;
  };
  Receiver<T> rx_;
  std::shared_ptr<Bell> bell_;
};

void run_video_decoder(Receiver<VideoPacket> queue, std::int64_t sender, std::shared_ptr<VideoFrameStore> store,
                       VideoRepaint repaint, std::shared_ptr<VideoDecoderBudget> budget,
                       std::shared_ptr<std::atomic<bool>> stop) {
  WaitingReceiver<VideoPacket> packets(std::move(queue));
  VideoDecoderState state;
  state.sender = sender;
  // Replaces the private budget a VideoReassembly starts with; otherwise each decoder would have
  // the full limit to itself.
  state.reassembly.budget = std::move(budget);
  std::vector<VideoPacket> batch;
  while (auto packet = packets.next()) {
    // Everything that waits is decoded as one batch, of which only the
    // newest picture goes to the store.
    batch.clear();
    batch.push_back(std::move(*packet));
    // The bound ends the batch even when the sender keeps refilling the queue.
    while (batch.size() < VIDEO_DECODER_QUEUE_CAPACITY) {
      auto more = packets.try_next();
      if (!more) break;
      batch.push_back(std::move(*more));
    }
    // One repaint per batch, however many pictures were stored.
    if (decode_video_batch(state, batch, *store, *stop) > 0 && repaint) repaint();
    if (stop->load()) break;  // let go of by the router: what still waits is not decoded
  }
}

void run_video_router(Receiver<VideoPacket> queue, VideoRouteTable table) {
  WaitingReceiver<VideoPacket> packets(std::move(queue));
  while (auto packet = packets.next()) table.route(std::move(*packet), VideoClock::now());
  // Ends the decoders before this thread does.
  table.clear();
}
}  // namespace

VideoDecoderLink& VideoDecoderLink::operator=(VideoDecoderLink&& other) noexcept {
  // Without this test a self-assignment would stop and join its own decoder.
  if (this != &other) {
    release();
    queue_ = std::move(other.queue_);
    stop_ = std::move(other.stop_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void VideoDecoderLink::release() {
  // The order matters: the flag is set before the queue closes, so the woken decoder skips what
  // still waits, and the queue closes before the join, which would otherwise wait for a decoder
  // asleep on an empty queue.
  if (stop_) stop_->store(true);
  queue_ = VideoDecoderSender();  // closes the queue, which wakes the decoder
  thread_.join();
  stop_.reset();
}

void VideoRouteTable::refresh_shown() {
  {
    std::lock_guard held(store_->lock);
    // The sets are copied only when the version changed, as this runs for every packet.
    if (store_->shown_version == shown_version_) return;
    shown_version_ = store_->shown_version;
    shown_screens_ = store_->shown_screens;
    shown_cameras_ = store_->shown_cameras;
  }
  // Runs after the lock is released: erasing an entry joins its decoder, which may itself need the
  // store's lock to finish. Holding it here would deadlock.
  std::erase_if(entries_, [&](const auto& entry) {
    return !video_sender_shown(shown_screens_, shown_cameras_, entry.first);
  });
}

// Returns whether the packet reached a decoder's queue. A sender that is not shown is turned away
// before a thread is started for it.
bool VideoRouteTable::route(VideoPacket&& packet, VideoClock::time_point now) {
  const std::int64_t sender = packet.key;
  refresh_shown();
  if (!video_sender_shown(shown_screens_, shown_cameras_, sender)) return false;
  auto it = entries_.find(sender);
  if (it == entries_.end()) {
    if (entries_.size() >= VIDEO_ROUTER_MAX_SENDERS) {
      // The sender whose last packet is the oldest makes room for the new one.
      auto oldest = entries_.begin();
      for (auto e = entries_.begin(); e != entries_.end(); ++e)
        if (e->second.last < oldest->second.last) oldest = e;
      entries_.erase(oldest);  // waits until its decoder has ended
    }
    it = entries_.emplace(sender, Entry{spawn_(sender), now}).first;
  }
  Entry& entry = it->second;
  // Also updated when the queue turns out to be full, so a busy sender does not look idle.
  entry.last = now;
  switch (entry.link.queue().try_send(std::move(packet))) {
    case SendError::none:
      return true;
    case SendError::full:
      return false;  // the reassembly sees the gap and waits for a key frame
    case SendError::closed:
      entry.link = VideoDecoderLink();  // the ended thread is joined before another starts
      entry.link = spawn_(sender);
      // Relies on the first try_send having left the packet intact when it reported closed.
      return entry.link.queue().try_send(std::move(packet)) == SendError::none;
  }
  return false;
}

VideoDecoderLink spawn_video_decoder(std::int64_t sender, std::shared_ptr<VideoFrameStore> store,
                                     VideoRepaint repaint, std::shared_ptr<VideoDecoderBudget> budget) {
  auto [tx, rx] = make_channel<VideoPacket>(VIDEO_DECODER_QUEUE_CAPACITY);
  // Shared by the link, which sets it, and the thread, which reads it, so neither depends on the
  // other's lifetime.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto body = [rx = std::make_shared<Receiver<VideoPacket>>(std::move(rx)), sender, store = std::move(store),
               repaint = std::move(repaint), budget = std::move(budget), stop]() mutable {
    // The captures are moved out, so the body can run only once.
    run_video_decoder(std::move(*rx), sender, std::move(store), std::move(repaint), std::move(budget),
                      std::move(stop));
  };
  std::string error;
  // A thread that did not start drops its receiving end with the body: the queue reports closed.
  JoinableThread thread = start_joinable_thread("video-decode", VIDEO_THREAD_STACK_BYTES, std::move(body), error);
  return VideoDecoderLink(std::move(tx), std::move(stop), std::move(thread));
}

VideoRouterSender spawn_video_router(std::shared_ptr<VideoFrameStore> store, VideoRepaint repaint,
                                     VideoDecoderSpawner spawn_decoder) {
  auto [tx, rx] = make_channel<VideoPacket>(VIDEO_ROUTER_QUEUE_CAPACITY);
  // One budget per router, handed to every decoder it spawns, so the limit holds for all of them
  // together.
  auto budget = std::make_shared<VideoDecoderBudget>();
  VideoRouteTable table(
      [store, repaint = std::move(repaint), spawn = std::move(spawn_decoder), budget](std::int64_t sender) {
        return spawn(sender, store, repaint, budget);
      },
      store);
  // The table moves into the thread and is touched only there, which is why it needs no lock of
  // its own.
  auto body = [rx = std::make_shared<Receiver<VideoPacket>>(std::move(rx)),
               table = std::make_shared<VideoRouteTable>(std::move(table))]() mutable {
    run_video_router(std::move(*rx), std::move(*table));
  };
  std::string error;
  // Nobody joins this thread; it ends when the last copy of the returned sender is gone.
  start_detached_thread("video-router", VIDEO_THREAD_STACK_BYTES, std::move(body), error);
  return tx;
}

VideoRouterSender spawn_video_router(std::shared_ptr<VideoFrameStore> store, VideoRepaint repaint) {
  return spawn_video_router(std::move(store), std::move(repaint), spawn_video_decoder);
}

// Ids from 0 up are screens, negative ones cameras. With watched 7, screen 7 is large and screen 9
// small; with watched 0 no screen is small. Camera -5 is large only while focused is 5.
bool shown_small(std::int64_t sender, std::int64_t watched, std::int64_t focused) {
  if (sender >= 0) return watched != 0 && watched != sender;
  return focused != -sender;
}

bool picture_wanted(bool small, std::optional<VideoClock::time_point> last_stored, VideoClock::time_point now,
                    bool camera) {
  // Large pictures are not throttled, and neither is a sender's first one.
  if (!small || !last_stored) return true;
  const auto interval = camera ? VideoClock::duration(CAMERA_SMALL_INTERVAL) : SCREEN_SMALL_INTERVAL;
  return now - *last_stored >= interval;
}

// Returns true only when a picture reached the store.
bool decode_video_packet(VideoDecoderState& state, std::span<const std::uint8_t> packet, VideoFrameStore& store,
                         VideoClock::time_point now, bool superseded) {
  const std::int64_t id = state.sender;
  bool small = false;
  {
    // Held just to read the two fields; decoding under it would block the store's other users.
    std::lock_guard held(store.lock);
    small = shown_small(id, store.watched, store.focused);
  }
  const bool wanted = !superseded && picture_wanted(small, state.last_stored, now, id < 0);
  // Called even for an unwanted picture, since later frames refer to this one.
  std::optional<I420Picture> picture = reassemble_video_chunk(state.reassembly, id, packet, wanted);
  if (!picture || !picture->complete()) return false;
  if (small) picture = downscale_preview(*picture);
  {
    std::lock_guard held(store.lock);
    auto it = store.frames.find(id);
    if (it == store.frames.end()) {
      // Only a new sender is turned away by a full store; one that has a picture there can still
      // replace it.
      if (store.frames.size() >= VideoFrameStore::max_keys) return false;
      store.frames.emplace(id, std::move(*picture));
    } else {
      it->second = std::move(*picture);
      ++store.replaced;
    }
  }
  // Moved only by a stored picture, so a failed attempt does not delay the next small one.
  state.last_stored = now;
  return true;
}

// Finds the last packet that completes a frame: a whole JPEG or a chunk whose index is count - 1.
// Without one nothing in the batch is superseded.
std::optional<std::size_t> last_frame_end(std::span<const VideoPacket> packets) {
  std::optional<std::size_t> last;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const std::vector<std::uint8_t>& p = packets[i].payload;
    const bool jpeg = p.size() >= 2 && p.size() <= VIDEO_JPEG_MAX_BYTES && p[0] == 0xFF && p[1] == 0xD8;
    // Received chunks: "KS", version, key flag, index, count, frame id.
    if (jpeg || (is_video_chunk(p) && p[4] + 1 == p[5])) last = i;
  }
  return last;
}

int decode_video_batch(VideoDecoderState& state, std::span<const VideoPacket> batch, VideoFrameStore& store,
                       const std::atomic<bool>& stop) {
  const std::optional<std::size_t> newest = last_frame_end(batch);
  int stored = 0;
  // The flag is read before each packet, so a release waits for one packet at most, not for the
  // batch.
  for (std::size_t i = 0; i < batch.size() && !stop.load(); ++i) {
    // In a batch A0 A1 B0 B1 C0 the newest end is B1 at position 3: A is decoded without a
    // picture, B is stored, and C0 waits in the assembler for its rest.
    const bool superseded = newest && i < *newest;
    if (decode_video_packet(state, batch[i].payload, store, VideoClock::now(), superseded)) ++stored;
  }
  return stored;
}

std::pair<std::uint32_t, std::uint32_t> preview_size(std::uint32_t w, std::uint32_t h) {
  const std::uint32_t by_height = (h + PREVIEW_MAX_HEIGHT - 1) / PREVIEW_MAX_HEIGHT;
  const std::uint32_t by_width = (w + PREVIEW_MAX_WIDTH - 1) / PREVIEW_MAX_WIDTH;
  // Both sides share one whole divisor, which keeps the proportions, and rounding up makes the
  // result fit: one row more than three times the height limit gives 4. The 1u prevents a division
  // by zero and leaves small pictures at their size.
  const std::uint32_t c = std::max({by_height, by_width, 1u});
  return {std::max(w / c, 1u), std::max(h / c, 1u)};
}

I420Picture downscale_preview(const I420Picture& picture) {
  if (!picture.complete()) return picture;
  const auto [w, h] = preview_size(picture.width, picture.height);
  if (w == picture.width && h == picture.height) return picture;
  I420Picture out;
  out.resize(w, h);
  // kFilterNone picks single samples instead of averaging, which is cheap at the price of
  // smoothness.
  libyuv::I420Scale(picture.y(), int(picture.width), picture.u(), int(picture.chroma_width()), picture.v(),
                    int(picture.chroma_width()), int(picture.width), int(picture.height), out.y(), int(w), out.u(),
                    int(out.chroma_width()), out.v(), int(out.chroma_width()), int(w), int(h), libyuv::kFilterNone);
  return out;
}
