// The long-lived session on the main WebSocket: sign-in or resume, the
// "ready" gate of the request queue, keep-alive, reconnection with a growing
// delay, routing of server messages and media frames, and media jobs.
#pragma once

#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <optional>
#include <memory>
#include <functional>

#include "base/events.h"
#include "net/net_texts.h"
#include "net/media_frames.h"
#include "net/video_socket.h"

// Every time the session keeps; tests scale them down.
struct SessionTiming {
  std::chrono::milliseconds ping_interval{15000};         // keep-alive "ping"
  std::chrono::milliseconds silence_limit{39000};         // nothing received this long: reconnect
  std::chrono::milliseconds connect_timeout{12000};       // TCP, TLS and upgrade together
  std::chrono::milliseconds reconnect_delay_first{1000};  // after a lost connection; doubles
  std::chrono::milliseconds reconnect_delay_max{20000};
  std::chrono::milliseconds video_pressure_interval{2000};  // "video_pressure" at most this often
};

struct SessionConfig {
  std::string base_url;            // "https://host/ks"
  std::filesystem::path app_data;  // holds session.bin
  std::string extra_ca_file;       // trusted besides the system roots; may be empty
  SessionTiming timing;
  VideoRouterFactory spawn_video_router = spawn_null_video_router;
  VideoSocketFactory spawn_video_socket;  // null: video goes over the main connection
  // What the session shows the user; the interface fills it.
  std::shared_ptr<const NetTexts> texts = std::make_shared<NetTexts>();
  // The availability the sign-in and resume requests carry, read when they
  // are sent; none (or null) leaves it out.
  std::function<std::optional<std::int64_t>()> availability;
};

// The build's service address, the app-data folder and the standard times.
SessionConfig default_session_config();

// The notice of a connection that never came up: the "no connection" text
// with the service's host name in place of "{}".
std::string no_connection_notice(const NetTexts& texts, const std::string& base_url);

// Runs until every sender of the request queue is gone. `job_executor` runs
// the blocking media jobs (MEDIA_JOB_PERMITS threads), `worker_executor` the
// video socket.
boost::asio::awaitable<void> run_session(SessionConfig config, CommandReceiver requests, UiEventSink sink,
                                         VoiceFrameSink voice, boost::asio::any_io_executor job_executor,
                                         boost::asio::any_io_executor worker_executor);
