/*
 * Splits a received binary frame into kind, sender and payload, then hands it to the voice
 * callback or queues it for the video router. The sign of the key keeps a user's two sources
 * apart.
 */
#include "net/media_frames.h"

std::optional<IncomingMediaFrame> parse_media_frame(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < MEDIA_FRAME_HEADER_BYTES + 1) return std::nullopt;
  std::uint64_t raw = 0;
  // Least significant byte first: 2C 01 followed by six zeros gives 0x2C + (0x01 << 8) = 300.
  for (int i = 0; i < 8; ++i) raw |= static_cast<std::uint64_t>(bytes[1 + i]) << (8 * i);
  IncomingMediaFrame frame;
  frame.kind = bytes[0];
  frame.sender = static_cast<std::int64_t>(raw);
  // A view into the caller's buffer, valid only as long as those bytes are.
  frame.payload = bytes.subspan(MEDIA_FRAME_HEADER_BYTES);
  return frame;
}

VideoRouterSender spawn_null_video_router(std::shared_ptr<VideoFrameStore>, std::function<void()>) {
  auto [tx, rx] = make_channel<VideoPacket>(VIDEO_ROUTER_QUEUE_CAPACITY);
  return tx;  // the receiver is gone: every send reports closed and the frame is dropped
}

MediaRoute route_media_frame(std::span<const std::uint8_t> bytes, const VoiceFrameSink& voice,
                             const VideoRouterSender& router, bool video_only) {
  auto frame = parse_media_frame(bytes);
  // Negating the minimum is undefined, and -1 would be filed as user 1's screen.
  if (!frame || frame->sender <= 0) return MediaRoute::dropped;
  switch (static_cast<MediaKind>(frame->kind)) {
    case MediaKind::Voice:
    case MediaKind::StreamAudio: {
      if (video_only || !voice) return MediaRoute::dropped;
      std::int64_t key = frame->kind == 3 ? -frame->sender : frame->sender;
      voice(frame->kind, key, frame->payload);
      return MediaRoute::voice;
    }
    case MediaKind::ScreenVideo:
    case MediaKind::CameraVideo: {
      // Camera video from sender 300 gets key -300, its screen video key 300.
      std::int64_t key = frame->kind == 4 ? -frame->sender : frame->sender;
      // The packet waits in a queue beyond this call, so it takes its own copy of the payload.
      VideoPacket packet{key, std::vector<std::uint8_t>(frame->payload.begin(), frame->payload.end())};
      return router.try_send(std::move(packet)) == SendError::none ? MediaRoute::video : MediaRoute::dropped;
    }
  }
  return MediaRoute::dropped;
}
