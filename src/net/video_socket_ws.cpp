#include "net/video_socket_ws.h"

#include <utility>  // before awaitable.hpp with g++ 12 and Boost 1.74

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>

#include <nlohmann/json.hpp>

#include "net/protocol.h"
#include "net/websocket.h"

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Everything below runs on the strand except `ended`, which the session
// reads (queue_open) and the handle's abort sets from the session's thread.
struct VideoSocketState {
  VideoSocketState(asio::any_io_executor ex, Receiver<OutgoingVideo> queue)
      : strand(asio::make_strand(ex)), wake(strand), rx(std::move(queue)) {}

  asio::strand<asio::any_io_executor> strand;
  asio::steady_timer wake;
  Receiver<OutgoingVideo> rx;
  std::shared_ptr<WebSocketConnection> ws;
  std::atomic<bool> ended{false};
  std::atomic<std::int64_t> last_received_ms{0};
  bool cleaned_up = false;

  void touch() { last_received_ms.store(now_ms()); }
  // Ends the socket: no close frame, the queue closed for the session.
  void end() {
    ended.store(true);
    if (cleaned_up) return;
    cleaned_up = true;
    if (ws) ws->drop();
    wake.cancel();
    rx = Receiver<OutgoingVideo>();
  }
};

// A reader or writer that fails inside the network code ends the socket as
// if the service had closed it: the session sees the queue closed and opens
// a fresh socket when it next needs one, instead of writing into a socket
// nobody reads any more.
std::function<void(std::exception_ptr)> end_on_failure(std::weak_ptr<VideoSocketState> weak) {
  return [weak](std::exception_ptr failure) {
    if (!failure) return;
    if (auto s = weak.lock()) {
      s->ended.store(true);
      asio::post(s->strand, [s] { s->end(); });
    }
  };
}

asio::awaitable<void> read_frames(std::shared_ptr<VideoSocketState> s, VideoRouterSender router) {
  for (;;) {
    WebSocketMessage message = co_await s->ws->read();
    if (s->ended) co_return;
    s->touch();
    if (message.kind == WebSocketMessage::Kind::ended) {
      s->end();
      co_return;
    }
    // Only camera and screen video travel here; voice and text are ignored.
    if (message.kind == WebSocketMessage::Kind::binary)
      route_media_frame({reinterpret_cast<const std::uint8_t*>(message.data.data()), message.data.size()},
                        VoiceFrameSink{}, router, true);
  }
}

// The frame's mark is let go of when this returns: written, or lost with the socket.
asio::awaitable<bool> send_frame(std::shared_ptr<VideoSocketState> s, OutgoingVideo frame,
                                 std::chrono::milliseconds timeout) {
  asio::steady_timer deadline(s->strand);
  deadline.expires_after(timeout);
  deadline.async_wait([s](boost::system::error_code ec) {
    if (!ec) s->end();  // a frame that cannot leave in time ends the socket
  });
  bool ok = co_await s->ws->write_binary(std::move(frame.bytes));
  deadline.cancel();
  co_return ok && !s->ended;
}

asio::awaitable<void> run_video_socket(std::shared_ptr<VideoSocketState> s, VideoSocketStart start,
                                       VideoSocketTiming timing) {
  auto ws = co_await open_websocket(start.url, start.extra_ca_file, timing.connect_timeout, MAX_VIDEO_MESSAGE_BYTES);
  if (!ws || s->ended) {
    if (ws) ws->drop();
    s->end();
    co_return;
  }
  s->ws = ws;
  std::weak_ptr<VideoSocketState> weak = s;
  ws->on_control_frame([weak] {
    if (auto alive = weak.lock()) alive->touch();
  });
  if (!co_await ws->write_text(
          video_hello(start.uid, start.media_key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) ||
      s->ended) {
    s->end();
    co_return;
  }
  s->touch();
  asio::co_spawn(s->strand, read_frames(s, start.router), end_on_failure(s));

  auto next_tick = Clock::now();
  while (!s->ended) {
    auto now = Clock::now();
    if (now >= next_tick) {
      auto silent = std::chrono::milliseconds(now_ms() - s->last_received_ms.load());
      if (silent >= timing.silence_limit || !co_await ws->write_text("ping") || s->ended) break;
      next_tick += timing.ping_interval;
      if (next_tick < now) next_tick = now + timing.ping_interval;
      continue;
    }
    if (auto frame = s->rx.try_recv()) {
      if (!co_await send_frame(s, std::move(*frame), timing.send_timeout)) break;
      continue;
    }
    if (s->rx.finished()) break;  // the session let go of the queue
    // Nothing runs between the last look at the queue and this wait, so a
    // frame queued meanwhile always finds the wait to cancel.
    s->wake.expires_at(next_tick);
    boost::system::error_code ec;
    co_await s->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  s->end();
}

}  // namespace

std::unique_ptr<VideoSocketHandle> spawn_video_socket(VideoSocketStart start, VideoSocketTiming timing) {
  auto [tx, rx] = make_channel<OutgoingVideo>(VIDEO_QUEUE_CAPACITY);
  auto state = std::make_shared<VideoSocketState>(start.executor, std::move(rx));
  std::weak_ptr<VideoSocketState> weak = state;
  state->rx.set_waker([weak] {
    if (auto s = weak.lock()) asio::post(s->strand, [s] { s->wake.cancel(); });
  });
  auto handle = std::make_unique<VideoSocketHandle>();
  handle->queue = std::move(tx);
  handle->room = start.room;
  handle->queue_open = [weak] {
    auto s = weak.lock();
    return s && !s->ended.load();
  };
  handle->abort = [weak] {
    if (auto s = weak.lock()) {
      s->ended.store(true);
      asio::post(s->strand, [s] { s->end(); });
    }
  };
  auto strand = state->strand;
  asio::co_spawn(strand, run_video_socket(std::move(state), std::move(start), timing), end_on_failure(weak));
  return handle;
}

VideoSocketFactory make_video_socket_factory(VideoSocketTiming timing) {
  return [timing](VideoSocketStart start) { return spawn_video_socket(std::move(start), timing); };
}
