// libFuzzer target for what the service can send: text frames through the
// message reader and the session's key accessors, binary frames through the
// media-frame parser and router. Routing invariants are checked on the way.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "net/media_frames.h"
#include "net/protocol.h"
#include "base/json_access.h"

// Checks the keys the router files voice frames under instead of decoding them.
void check_voice_frame(std::uint8_t kind, std::int64_t sender, std::span<const std::uint8_t> payload) {
  if (payload.empty()) std::abort();
  if (kind == 1 && sender <= 0) std::abort();
  if (kind == 3 && sender >= 0) std::abort();
  if (kind != 1 && kind != 3) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto value = parse_server_message(text)) {
    (void)message_type(*value);
    (void)json_i64(*value, "room");
    (void)json_i64(*value, "uid");
    (void)json_text(*value, "token");
    (void)json_str(*value, "message");
    (void)json_at(json_at(*value, "restore"), "body");
    (void)dump_compact(*value);
  }
  (void)availability_mode(text);

  static const VoiceFrameSink voice = check_voice_frame;
  static auto channel = make_channel<VideoPacket>(VIDEO_ROUTER_QUEUE_CAPACITY);
  std::span<const std::uint8_t> bytes(data, size);
  MediaRoute route = route_media_frame(bytes, voice, channel.first, size % 2 == 0);
  if (route != MediaRoute::dropped && size < MEDIA_FRAME_HEADER_BYTES + 1) std::abort();
  while (auto packet = channel.second.try_recv()) {
    if (packet->payload.size() + MEDIA_FRAME_HEADER_BYTES != size) std::abort();
    if (packet->key == 0) std::abort();
    if ((data[0] == 2) != (packet->key > 0)) std::abort();
  }
  return 0;
}
