// The receiving side of video: one thread "video-router" takes every received
// chunk of every sender and hands it to that sender's own "video-decode"
// thread, which puts frames together, decodes them, shrinks the ones shown
// small and leaves the newest picture in the shared frame store. Every queue
// is bounded and offered to without waiting, so a slow decoder never holds up
// the router and a slow router never holds up the network.
#pragma once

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
#include "video/video_reassembly.h"

constexpr std::size_t VIDEO_DECODER_QUEUE_CAPACITY = 8;  // packets waiting for one sender's decoder
constexpr std::size_t VIDEO_ROUTER_MAX_SENDERS = 10;     // decoders at a time; the least recent goes
// A picture shown small is stored at most this often.
constexpr auto CAMERA_SMALL_INTERVAL = std::chrono::milliseconds(60);
constexpr auto SCREEN_SMALL_INTERVAL = std::chrono::milliseconds(115);
// Pictures shown small are shrunk by a whole factor to fit in this.
constexpr std::uint32_t PREVIEW_MAX_WIDTH = 480, PREVIEW_MAX_HEIGHT = 270;

using VideoClock = std::chrono::steady_clock;
using VideoDecoderSender = Sender<VideoPacket>;
using VideoRepaint = std::function<void()>;
using VideoDecoderSpawner =
    std::function<VideoDecoderSender(std::int64_t sender, std::shared_ptr<VideoFrameStore>, VideoRepaint)>;

// Starts "video-router" and returns its queue (capacity
// VIDEO_ROUTER_QUEUE_CAPACITY). The thread ends once every sending end is gone,
// and with it every decoder. The second form takes another decoder maker.
VideoRouterSender spawn_video_router(std::shared_ptr<VideoFrameStore> store, VideoRepaint repaint);
VideoRouterSender spawn_video_router(std::shared_ptr<VideoFrameStore> store, VideoRepaint repaint,
                                     VideoDecoderSpawner spawn_decoder);
// Starts one "video-decode" thread for `sender`; it ends when its queue's
// sending end goes. A thread that cannot start gives a closed queue.
VideoDecoderSender spawn_video_decoder(std::int64_t sender, std::shared_ptr<VideoFrameStore> store,
                                       VideoRepaint repaint);

// The router's table: one decoder queue per sender with the time of its last
// packet, at most VIDEO_ROUTER_MAX_SENDERS of them.
class VideoRouteTable {
 public:
  using Spawn = std::function<VideoDecoderSender(std::int64_t sender)>;
  explicit VideoRouteTable(Spawn spawn) : spawn_(std::move(spawn)) {}
  // Hands the packet to its sender's decoder, making one when needed (the
  // least recent sender makes room for an eleventh, a decoder that ended is
  // replaced). False when the packet was dropped.
  bool route(VideoPacket&& packet, VideoClock::time_point now);
  bool has(std::int64_t sender) const { return entries_.contains(sender); }
  std::size_t size() const { return entries_.size(); }
  // Lets every decoder go.
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    VideoDecoderSender queue;
    VideoClock::time_point last;
  };
  Spawn spawn_;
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
// senders. True when a picture was stored.
bool decode_video_packet(VideoDecoderState& state, std::span<const std::uint8_t> packet, VideoFrameStore& store,
                         VideoClock::time_point now);

// The size a picture is shrunk to: by c = max(ceil(h / 270), ceil(w / 480)), at least 1.
std::pair<std::uint32_t, std::uint32_t> preview_size(std::uint32_t width, std::uint32_t height);
// The picture at preview_size, nearest neighbour.
I420Picture downscale_preview(const I420Picture& picture);
