// Binary media frames of the main and the video connection: the envelope,
// its kinds and where a received frame goes. Outgoing frames are the kind
// byte and the payload (the service inserts the sender); incoming ones carry
// the sender's id as a signed 64-bit little-endian integer after the kind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/channel.h"
#include "base/events.h"

enum class MediaKind : std::uint8_t { Voice = 1, ScreenVideo = 2, StreamAudio = 3, CameraVideo = 4 };

constexpr std::size_t MEDIA_FRAME_HEADER_BYTES = 9;  // kind and sender id
constexpr std::size_t MAX_VOICE_FRAME_BYTES = 1400;
// The longest message of the video connection: a video chunk of 480,000
// bytes behind its 11-byte header, with the sender id the service inserts.
constexpr std::size_t MAX_VIDEO_MESSAGE_BYTES = 512u * 1024;

struct IncomingMediaFrame {
  std::uint8_t kind = 0;
  std::int64_t sender = 0;
  std::span<const std::uint8_t> payload;  // at least one byte
};

// None for a frame shorter than the header plus one payload byte.
std::optional<IncomingMediaFrame> parse_media_frame(std::span<const std::uint8_t> bytes);

// One received video chunk on its way to the video router. The key is the
// sender for a shared screen and the negated sender for a camera.
struct VideoPacket {
  std::int64_t key = 0;
  std::vector<std::uint8_t> payload;
};
constexpr std::size_t VIDEO_ROUTER_QUEUE_CAPACITY = 18;
using VideoRouterSender = Sender<VideoPacket>;

// Starts the consumer of received video and returns its queue (capacity
// VIDEO_ROUTER_QUEUE_CAPACITY). The network library cannot link the video
// subsystem: whoever starts the session hands the real one in through
// `SessionConfig::spawn_video_router`; without it received video is dropped.
using VideoRouterFactory =
    std::function<VideoRouterSender(std::shared_ptr<VideoFrameStore> frames, std::function<void()> repaint)>;
VideoRouterSender spawn_null_video_router(std::shared_ptr<VideoFrameStore>, std::function<void()>);

enum class MediaRoute { dropped, voice, video };

// Routes one received frame: voice (kind 1) under the sender and stream audio
// (kind 3) under the negated sender to the voice engine, screen video (kind 2)
// under the sender and camera video (kind 4) under the negated sender to the
// router. Senders of 0 or below are not people: their frames are dropped, as
// are short frames, other kinds and video that finds the router's queue full.
// `video_only` is the video connection's rule: kinds 1 and 3 are ignored there.
MediaRoute route_media_frame(std::span<const std::uint8_t> bytes, const VoiceFrameSink& voice,
                             const VideoRouterSender& router, bool video_only = false);
