// The receiving side of video: one thread "video-router" takes every received
// chunk of every sender and hands it to that sender's own "video-decode"
// thread, which puts frames together, decodes them, shrinks the ones shown
// small and leaves the newest picture in the shared frame store. Every queue
// is bounded and offered to without waiting, so a slow decoder never holds up
// the router and a slow router never holds up the network.
// Only senders the user sees (the watched screens, the subscribed cameras)
// get a decoder; a decoder that makes room for another is gone, its thread
// ended and its codec freed, before the next one starts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "base/channel.h"
#include "media/video_frame_store.h"
#include "net/media_frames.h"
#include "platform/audio_thread.h"
#include "video/video_reassembly.h"

constexpr std::size_t VIDEO_DECODER_QUEUE_CAPACITY = 8;  // packets waiting for one sender's decoder
constexpr std::size_t VIDEO_ROUTER_MAX_SENDERS = 10;     // live decoders at a time; the least recent goes
// A picture shown small is stored at most this often.
constexpr auto CAMERA_SMALL_INTERVAL = std::chrono::milliseconds(60);
constexpr auto SCREEN_SMALL_INTERVAL = std::chrono::milliseconds(115);
// Pictures shown small are shrunk by a whole factor to fit in this.
constexpr std::uint32_t PREVIEW_MAX_WIDTH = 480, PREVIEW_MAX_HEIGHT = 270;

using VideoClock = std::chrono::steady_clock;
using VideoDecoderSender = Sender<VideoPacket>;
using VideoRepaint = std::function<void()>;

// The router's hold on one decoder: its queue, and its thread. Letting go of
// it closes the queue, tells the decoder to skip what still waits, and waits
// until the thread has ended (its codec freed with it).
class VideoDecoderLink {
 public:
  VideoDecoderLink() = default;
  explicit VideoDecoderLink(VideoDecoderSender queue) : queue_(std::move(queue)) {}
  VideoDecoderLink(VideoDecoderSender queue, std::shared_ptr<std::atomic<bool>> stop, JoinableThread thread)
      : queue_(std::move(queue)), stop_(std::move(stop)), thread_(std::move(thread)) {}
  VideoDecoderLink(VideoDecoderLink&&) noexcept = default;
  VideoDecoderLink& operator=(VideoDecoderLink&& other) noexcept;
  ~VideoDecoderLink() { release(); }
  const VideoDecoderSender& queue() const { return queue_; }

 private:
  void release();
  VideoDecoderSender queue_;
  std::shared_ptr<std::atomic<bool>> stop_;
  JoinableThread thread_;
};

using VideoDecoderSpawner = std::function<VideoDecoderLink(std::int64_t sender, std::shared_ptr<VideoFrameStore>,
                                                           VideoRepaint, std::shared_ptr<VideoDecoderBudget>)>;

// Starts "video-router" and returns its queue (capacity
// VIDEO_ROUTER_QUEUE_CAPACITY). The thread ends once every sending end is gone,
// and with it every decoder. The second form takes another decoder maker.
VideoRouterSender spawn_video_router(std::shared_ptr<VideoFrameStore> store, VideoRepaint repaint);
VideoRouterSender spawn_video_router(std::shared_ptr<VideoFrameStore> store, VideoRepaint repaint,
                                     VideoDecoderSpawner spawn_decoder);
// Starts one "video-decode" thread for `sender`; it ends when its queue's
// sending end goes. A thread that cannot start gives a closed queue. Its
// codec's memory counts against `budget`, shared by all decoders.
VideoDecoderLink spawn_video_decoder(std::int64_t sender, std::shared_ptr<VideoFrameStore> store,
                                     VideoRepaint repaint, std::shared_ptr<VideoDecoderBudget> budget);

// The router's table: one decoder per sender the user sees, with the time of
// its last packet, at most VIDEO_ROUTER_MAX_SENDERS of them.
class VideoRouteTable {
 public:
  using Spawn = std::function<VideoDecoderLink(std::int64_t sender)>;
  VideoRouteTable(Spawn spawn, std::shared_ptr<VideoFrameStore> store)
      : spawn_(std::move(spawn)), store_(std::move(store)) {}
  // Hands the packet to its sender's decoder, making one when needed (the
  // least recent sender makes room for an eleventh, a decoder that ended is
  // replaced). A packet of a sender the user does not see is dropped, and
  // decoders of senders no longer seen go. False when the packet was dropped.
  bool route(VideoPacket&& packet, VideoClock::time_point now);
  bool has(std::int64_t sender) const { return entries_.contains(sender); }
  std::size_t size() const { return entries_.size(); }
  // Lets every decoder go, waiting for each to end.
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    VideoDecoderLink link;
    VideoClock::time_point last;
  };
  void refresh_shown();
  Spawn spawn_;
  std::shared_ptr<VideoFrameStore> store_;
  std::uint64_t shown_version_ = 0;
  std::vector<std::int64_t> shown_screens_, shown_cameras_;
  std::map<std::int64_t, Entry> entries_;
};

// Whether pictures of `sender` are shown small: a screen while another one is
// watched, a camera unless it is the focused one.
bool shown_small(std::int64_t sender, std::int64_t watched, std::int64_t focused);
// Whether the next picture is to be kept: always when shown large, else the
// first one and then one per interval (60 ms for a camera, 115 ms for a screen).
bool picture_wanted(bool small, std::optional<VideoClock::time_point> last_stored, VideoClock::time_point now,
                    bool camera);

// One sender's decoding state.
struct VideoDecoderState {
  std::int64_t sender = 0;
  VideoReassembly reassembly;
  std::optional<VideoClock::time_point> last_stored;
};
// One packet through a decoder: reassembly and decoding, shrinking when shown
// small, and the picture into the store unless the store is full of other
// senders. True when a picture was stored. `superseded`: a newer frame of
// this sender already waits, so a picture this packet completes is decoded
// (the next frames refer to it) but not handed on.
bool decode_video_packet(VideoDecoderState& state, std::span<const std::uint8_t> packet, VideoFrameStore& store,
                         VideoClock::time_point now, bool superseded = false);

// Of the packets waiting for one decoder, the index of the last one that
// completes a picture (the last chunk of a frame, or a whole JPEG); none when
// none of them does. A decoder that fell behind decodes every waiting frame,
// to keep the reference chain whole, but hands on only the picture of that
// one: the delay stays what one batch takes instead of growing with the queue.
std::optional<std::size_t> last_frame_end(std::span<const VideoPacket> packets);
// The packets that waited together, in order, through decode_video_packet,
// only the newest picture among them stored. How many pictures were stored
// (0 or 1); `stop` set ends it before the next packet.
int decode_video_batch(VideoDecoderState& state, std::span<const VideoPacket> batch, VideoFrameStore& store,
                       const std::atomic<bool>& stop);

// The size a picture is shrunk to: by c = max(ceil(h / 270), ceil(w / 480)), at least 1.
std::pair<std::uint32_t, std::uint32_t> preview_size(std::uint32_t width, std::uint32_t height);
// The picture at preview_size, nearest neighbour.
I420Picture downscale_preview(const I420Picture& picture);
