// The video connection during calls: a second WebSocket to the service that
// carries our camera and screen frames out and other people's in. It says
// hello with the media key, keeps itself alive with "ping", and simply ends
// on any failure (the session then sends video over the main connection).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "net/video_socket.h"

struct VideoSocketTiming {
  std::chrono::milliseconds connect_timeout{8000};  // TCP, TLS and upgrade together
  std::chrono::milliseconds ping_interval{12000};   // "ping" right after the hello, then this often
  std::chrono::milliseconds silence_limit{33000};   // nothing received this long: the socket ends
  std::chrono::milliseconds send_timeout{4000};     // one queued frame must leave within this
};

std::unique_ptr<VideoSocketHandle> spawn_video_socket(VideoSocketStart start, VideoSocketTiming timing = {});
VideoSocketFactory make_video_socket_factory(VideoSocketTiming timing = {});
