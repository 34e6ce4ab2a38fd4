// The entries of the two queues between the interface and the network, and
// the posting end of the interface queue that every worker thread holds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/channel.h"

constexpr std::size_t COMMAND_QUEUE_CAPACITY = 160;   // requests waiting for the session
constexpr std::size_t UI_EVENT_QUEUE_CAPACITY = 192;  // events waiting for the next frame
// What the waiting events may hold in memory together (server messages as
// their parsed values, pictures and voice messages as their bytes).
constexpr std::size_t UI_EVENT_QUEUE_BYTES = 64u << 20;

// Where the network hands received voice (kind 1) and stream audio (kind 3):
// the kind, the key the frame is filed under and the Opus payload. Called on a
// network thread; an empty sink drops them.
using VoiceFrameSink = std::function<void(std::uint8_t kind, std::int64_t key, std::span<const std::uint8_t> payload)>;

struct MediaJob;  // net/media_jobs.h

// One outgoing chunk of an encoded video frame (kind byte, header and
// payload) with its frame's mark: every chunk of a frame holds the same mark,
// and whoever writes a chunk to a socket or drops it lets go of its share, so
// the mark is gone once the whole frame has left. The sender looks at it to
// see whether the path is free before it encodes the next picture: a frame
// that cannot leave is never encoded, because dropping an encoded frame would
// break the receivers' pictures until the next key frame.
struct OutgoingVideo {
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<const void> in_flight;
  OutgoingVideo() = default;
  explicit OutgoingVideo(std::vector<std::uint8_t> b, std::shared_ptr<const void> mark = {})
      : bytes(std::move(b)), in_flight(std::move(mark)) {}
};

// One entry of the request queue: a JSON request, an outgoing media frame
// (kind byte and payload), an outgoing video chunk or a piece of HTTP work.
using NetCommand = std::variant<nlohmann::json, std::vector<std::uint8_t>, std::shared_ptr<MediaJob>, OutgoingVideo>;

struct ImageEvent {
  std::string media_id;
  std::vector<std::uint8_t> bytes;
};
struct VoiceMessageEvent {
  std::string media_id;
  std::vector<std::uint8_t> bytes;
};
struct AnimatedImage;  // media/animation.h
// A picture decoded off the interface thread for the texture `name`: RGBA
// pixels already fitted to the name's bound, and the frames when it is
// animated. No pixels: the bytes did not decode.
struct DecodedPictureEvent {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  std::shared_ptr<AnimatedImage> animation;
};
// One of the client's own events ("login", "reset", "upload_note", an error
// notice, ...). Only the client's own posters below build one; a message of
// the service is always the plain JSON alternative, so the service can never
// pass for the client whatever it names its messages.
struct LocalEvent {
  nlohmann::json value;
};
// One entry of the interface queue: a server message, a picture, a voice
// message, a decoded picture or one of the client's own events.
using UiEvent = std::variant<nlohmann::json, ImageEvent, VoiceMessageEvent, DecodedPictureEvent, LocalEvent>;

// The JSON of a server message or of a local event; null for media.
const nlohmann::json* event_json(const UiEvent& event);

struct VideoFrameStore;  // media/video_frame_store.h

struct UiEventSink {
  Sender<UiEvent> tx;
  std::shared_ptr<VideoFrameStore> video_frames;
  std::function<void()> repaint;  // thread-safe: asks the interface for another frame
};

// Roughly the memory an event holds while it waits.
std::size_t ui_event_weight(const UiEvent& event);
// The interface queue: UI_EVENT_QUEUE_CAPACITY events and UI_EVENT_QUEUE_BYTES.
std::pair<Sender<UiEvent>, Receiver<UiEvent>> make_ui_event_channel();

using CommandSender = Sender<NetCommand>;
using CommandReceiver = Receiver<NetCommand>;
using UiEventReceiver = Receiver<UiEvent>;

// Posting never blocks and never fails loudly: a full or closed queue drops the
// event, and only a queued event asks for a repaint. post_ui_event and
// post_ui_error post local events.
void post_ui_event(const UiEventSink& sink, nlohmann::json value);
void post_media_event(const UiEventSink& sink, UiEvent event);
void post_ui_error(const UiEventSink& sink, std::string_view text);

SendError try_send_command(CommandSender& sender, NetCommand&& command);
