// The hook for the second WebSocket that carries video during calls. The
// session starts one through a VideoSocketFactory when "voice" or "left"
// names a room and a media key is known; while the handle's queue is open,
// outgoing camera and screen frames go there instead of the main socket.
#pragma once

#include <utility>

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/events.h"
#include "net/media_frames.h"

constexpr std::size_t VIDEO_QUEUE_CAPACITY = 10;

struct VideoSocketStart {
  std::int64_t room = 0;
  std::int64_t uid = 0;
  std::string media_key;
  std::string url;  // the same address as the main connection
  std::string extra_ca_file;
  VideoRouterSender router;               // where received camera and screen frames go
  boost::asio::any_io_executor executor;  // the network runtime's workers
};

// Held by the session while a video socket runs. Destroying it must stop the
// socket at once (abort) and close its queue.
struct VideoSocketHandle {
  Sender<OutgoingVideo> queue;  // capacity VIDEO_QUEUE_CAPACITY
  std::int64_t room = 0;
  std::function<bool()> queue_open;  // false once the socket ended by itself
  std::function<void()> abort;
  VideoSocketHandle() = default;
  VideoSocketHandle(const VideoSocketHandle&) = delete;
  VideoSocketHandle& operator=(const VideoSocketHandle&) = delete;
  ~VideoSocketHandle() {
    if (abort) abort();
  }
};

// Null: no video socket is started and video goes over the main connection.
using VideoSocketFactory = std::function<std::unique_ptr<VideoSocketHandle>(VideoSocketStart)>;
