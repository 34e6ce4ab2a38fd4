// The session's state machine: signed out -> connecting -> authenticating ->
// ready -> (connection end) -> back-off or signed out, around one main
// WebSocket at a time. Everything here runs on the network thread's single
// context, so the state needs no lock; other threads only post wake-ups.
#include "net/session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <random>

#include "net/media_jobs.h"
#include "net/protocol.h"
#include "net/session_store.h"
#include "net/websocket.h"
#include "base/json_access.h"

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::string no_connection_notice(const NetTexts& texts, const std::string& base_url) {
  std::string text = texts.no_connection;
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, service_host_name(base_url));
  return text;
}

namespace {
// An event of the client's own, built outside the coroutines: g++ 12 stops
// with an internal error on some braced JSON temporaries in a coroutine body.
Json own_event(const char* type) { return Json{{"t", type}}; }
// The service's refusal of a stored token before "ready": its own words, which
// end the session instead of retrying.
constexpr std::string_view SIGN_IN_AGAIN = "Войдите снова";
// How many received frames, and how many of their bytes, may wait for the
// loop before the reader pauses (one frame always fits).
constexpr std::size_t READ_AHEAD_FRAMES = 64;
constexpr std::size_t READ_AHEAD_BYTES = 16u << 20;
constexpr std::chrono::milliseconds BACKLOG_RETRY{5};

// Wakes the one coroutine that waits on it; a notify that comes first is kept.
class Signal {
 public:
  explicit Signal(asio::any_io_executor ex) : timer_(std::move(ex)) {}
  void notify() {
    pending_ = true;
    timer_.cancel();
  }
  asio::awaitable<void> wait_until(Clock::time_point deadline) {
    if (!pending_) {
      timer_.expires_at(deadline);
      boost::system::error_code ignored;
      co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    }
    pending_ = false;
  }
  asio::awaitable<void> wait() { return wait_until(Clock::time_point::max()); }

 private:
  asio::steady_timer timer_;
  bool pending_ = false;
};

// Lets other threads wake the session; emptied before the session goes.
struct Doorbell {
  std::mutex lock;
  std::function<void()> ring;
  void operator()() {
    std::lock_guard held(lock);
    if (ring) ring();
  }
};

struct JobReport {
  JobOutcome outcome;
  bool crashed = false;
};

// One main connection: lives from the upgrade to the end of the connection.
struct Connection {
  explicit Connection(asio::any_io_executor ex) : ticker(ex), reader_gate(ex) {}
  std::shared_ptr<WebSocketConnection> ws;
  bool closed = false;
  bool ready = false;
  bool session_ended = false;
  std::unique_ptr<VideoSocketHandle> video;
  std::string media_key;
  std::int64_t uid = 0;
  std::optional<Clock::time_point> last_video_pressure;
  Clock::time_point last_received;
  Clock::time_point last_ping;
  asio::steady_timer ticker;
  bool tick_pending = false;
  std::deque<WebSocketMessage> frames;
  std::size_t frame_bytes = 0;  // of `frames`
  bool stream_ended = false;
  Signal reader_gate;
  std::size_t running_jobs = 0;
  std::deque<JobReport> job_reports;
  std::shared_ptr<std::atomic<bool>> abort_jobs = std::make_shared<std::atomic<bool>>(false);
  std::exception_ptr failure;  // of the reader or the ticker
};

struct ConnectionEnd {
  bool queue_closed = false;
  bool session_ended = false;
};

bool is_sign_in(std::string_view t) { return t == "login" || t == "register" || t == "recover"; }

// What outlives one run of the session when a run fails: the receiving end
// of the request queue and the events that still wait for the interface.
struct SessionCarry {
  CommandReceiver requests;
  std::deque<UiEvent> backlog;
};

class Session {
 public:
  Session(SessionConfig config, SessionCarry& carry, UiEventSink sink, VoiceFrameSink voice, asio::any_io_executor ex,
          asio::any_io_executor jobs, asio::any_io_executor workers)
      : config_(std::move(config)),
        requests_(carry.requests),
        backlog_(carry.backlog),
        sink_(std::move(sink)),
        voice_(std::move(voice)),
        ex_(ex),
        jobs_(std::move(jobs)),
        workers_(std::move(workers)),
        signal_(std::make_shared<Signal>(ex)),
        doorbell_(std::make_shared<Doorbell>()),
        random_(std::random_device{}()) {}

  asio::awaitable<void> run() {
    std::weak_ptr<Signal> weak_signal = signal_;
    {
      std::lock_guard held(doorbell_->lock);
      doorbell_->ring = [ex = ex_, weak_signal] {
        asio::post(ex, [weak_signal] {
          if (auto s = weak_signal.lock()) s->notify();
        });
      };
    }
    requests_.set_waker([bell = doorbell_] { (*bell)(); });

    router_ = config_.spawn_video_router ? config_.spawn_video_router(sink_.video_frames, sink_.repaint)
                                         : spawn_null_video_router(sink_.video_frames, sink_.repaint);
    token_ = read_session_token(session_file());
    delay_ = config_.timing.reconnect_delay_first;
    co_await main_loop();
  }

  // Called after every run, also one that failed: nothing of it keeps going.
  void stop() {
    requests_.set_waker(nullptr);
    {
      std::lock_guard held(doorbell_->lock);
      doorbell_->ring = nullptr;
    }
    if (current_) close_connection(*current_);
    current_.reset();
  }

 private:
  std::filesystem::path session_file() const { return session_file_path(config_.app_data); }

  // Server messages and the session's own events are never dropped on a full
  // interface queue: they wait here in order, and frames from the service are
  // not taken while anything waits, so the backlog stays small.
  void forward(Json value) { enqueue(UiEvent(std::move(value))); }
  // The session's own events travel apart from what the service sent.
  void post_own(Json value) { enqueue(UiEvent(LocalEvent{std::move(value)})); }
  void notice(std::string text) { post_own(Json{{"t", "error"}, {"message", std::move(text)}}); }
  void enqueue(UiEvent event) {
    backlog_.push_back(std::move(event));
    flush_backlog();
  }
  void flush_backlog() {
    while (!backlog_.empty()) {
      // A refused send leaves the event where it was.
      SendError result = sink_.tx.try_send(std::move(backlog_.front()));
      if (result == SendError::full) return;
      backlog_.pop_front();  // queued, or nobody will ever read it
      if (result == SendError::none && sink_.repaint) sink_.repaint();
    }
  }
  // When to try the interface queue again: it has no wake-up for senders.
  Clock::time_point retry_deadline(Clock::time_point otherwise = Clock::time_point::max()) const {
    return backlog_.empty() ? otherwise : std::min(otherwise, Clock::now() + BACKLOG_RETRY);
  }

  // Requests that carried a draft come back with it, so the composer can
  // show the text again instead of losing it.
  void drop_command(NetCommand& command) {
    auto* json = std::get_if<Json>(&command);
    if (!json) return;
    auto t = message_type(*json);
    if (t != "send" && t != "edit") return;
    post_own(Json{{"t", "error"},
                  {"message", config_.texts->not_sent},
                  {"restore", {{"room", json_i64(*json, "room")}, {"body", json_text(*json, "body")}}}});
  }

  asio::awaitable<void> main_loop() {
    for (;;) {
      // Choosing how to authenticate: resume with the stored token, else wait
      // signed out until the user signs in or registers.
      std::optional<Json> auth;
      if (!token_.empty()) {
        // The interface waits for this answer instead of offering the sign-in form.
        post_own(own_event("resuming"));
        auth = Json{{"t", "resume"}, {"token", token_}};
      } else {
        post_own(Json{{"t", "login"}});
        auth = co_await wait_for_sign_in();
        if (!auth) co_return;
      }
      ConnectionEnd end = co_await run_connection(std::move(*auth));
      if (end.queue_closed) co_return;
      // The connection ended: signed out, never connected, or offline until the
      // reconnect delay has passed.
      if (end.session_ended) {
        token_.clear();
        delete_session_token(session_file());
        post_own(Json{{"t", "reset"}});
        continue;
      }
      if (token_.empty()) {
        notice(no_connection_notice(*config_.texts, config_.base_url));
        continue;
      }
      post_own(Json{{"t", "offline"}});
      if (!co_await back_off()) co_return;
    }
  }

  // Signed out: only a sign-in request leaves this state. None when the
  // queue closed.
  asio::awaitable<std::optional<Json>> wait_for_sign_in() {
    for (;;) {
      if (auto command = requests_.try_recv()) {
        if (auto* json = std::get_if<Json>(&*command); json && is_sign_in(message_type(*json)))
          co_return std::move(*json);
        drop_command(*command);
        continue;
      }
      if (requests_.finished()) co_return std::nullopt;
      flush_backlog();
      co_await signal_->wait_until(retry_deadline());
    }
  }

  // Offline: waits out the reconnect delay, acting only on "logout". False when
  // the queue closed.
  asio::awaitable<bool> back_off() {
    auto deadline = Clock::now() + delay_;
    for (;;) {
      if (auto command = requests_.try_recv()) {
        if (auto* json = std::get_if<Json>(&*command); json && message_type(*json) == "logout") {
          token_.clear();
          delete_session_token(session_file());
          post_own(Json{{"t", "reset"}});
          break;
        }
        drop_command(*command);
        continue;
      }
      if (requests_.finished()) co_return false;
      if (Clock::now() >= deadline) break;
      flush_backlog();
      co_await signal_->wait_until(retry_deadline(deadline));
    }
    delay_ = std::min(delay_ * 2, config_.timing.reconnect_delay_max);
    co_return true;
  }

  // One connection, from the attempt to its end.
  asio::awaitable<ConnectionEnd> run_connection(Json auth) {
    if (config_.availability)
      if (auto mode = config_.availability()) auth["mode"] = *mode;
    std::string url = websocket_url(config_.base_url);
    auto ws =
        co_await open_websocket(url, config_.extra_ca_file, config_.timing.connect_timeout, MAX_SERVER_MESSAGE_BYTES);
    if (!ws) co_return ConnectionEnd{};
    bool sent = co_await ws->write_text(dump_compact(auth));
    auth = Json();  // a sign-in request serves this one attempt only
    if (!sent) {
      ws->drop();
      co_return ConnectionEnd{};
    }

    auto c = std::make_shared<Connection>(ex_);
    current_ = c;
    c->ws = ws;
    c->last_received = c->last_ping = Clock::now();
    std::weak_ptr<Connection> weak = c;
    ws->on_control_frame([weak] {
      if (auto alive = weak.lock()) alive->last_received = Clock::now();
    });
    asio::co_spawn(ex_, read_frames(c, signal_), report_failure(c, signal_));
    asio::co_spawn(ex_, tick(c, signal_, config_.timing.ping_interval), report_failure(c, signal_));

    ConnectionEnd end;
    bool over = false;
    while (!over) {
      if (c->failure) std::rethrow_exception(c->failure);
      flush_backlog();
      // What the connection can act on next.
      enum Source { tick_due, frame_received, job_finished, command_waiting, source_count };
      bool available[source_count] = {
          c->tick_pending,
          backlog_.empty() && (!c->frames.empty() || c->stream_ended),
          !c->job_reports.empty(),
          c->ready && (requests_.waiting() > 0 || requests_.finished()),
      };
      if (std::none_of(std::begin(available), std::end(available), [](bool b) { return b; })) {
        co_await signal_->wait_until(retry_deadline());
        continue;
      }
      // Polled in a cyclic order from a random start, so a busy source
      // cannot starve the others.
      int source = static_cast<int>(random_() % source_count);
      while (!available[source]) source = (source + 1) % source_count;
      switch (source) {
        case tick_due:
          over = co_await on_tick(*c);
          break;
        case frame_received:
          over = co_await on_frame(*c);
          break;
        case job_finished:
          over = co_await on_job_report(*c);
          break;
        case command_waiting:
          over = co_await on_command(*c, end);
          break;
      }
    }
    bool ready_without_token = c->ready && token_.empty();
    close_connection(*c);
    current_.reset();
    // A session that was accepted without a token cannot resume: once its
    // connection ends the client is signed out, never left showing online.
    end.session_ended = c->session_ended || ready_without_token;
    co_return end;
  }

  void close_connection(Connection& c) {
    c.closed = true;
    c.abort_jobs->store(true);
    c.running_jobs = 0;
    c.job_reports.clear();
    c.ticker.cancel();
    c.ws->drop();
    c.reader_gate.notify();
    c.video.reset();
    c.media_key.clear();
  }

  // A reader or ticker that fails hands its failure to the connection's loop,
  // which fails the run like a failure of its own.
  static std::function<void(std::exception_ptr)> report_failure(std::shared_ptr<Connection> c,
                                                                std::shared_ptr<Signal> signal) {
    return [c = std::move(c), signal = std::move(signal)](std::exception_ptr failure) {
      if (!failure || c->closed) return;
      c->failure = failure;
      signal->notify();
    };
  }

  static asio::awaitable<void> read_frames(std::shared_ptr<Connection> c, std::shared_ptr<Signal> signal) {
    while (!c->closed) {
      WebSocketMessage msg = co_await c->ws->read();
      if (c->closed) co_return;
      c->last_received = Clock::now();
      if (msg.kind == WebSocketMessage::Kind::ended) {
        c->stream_ended = true;
        signal->notify();
        co_return;
      }
      c->frame_bytes += msg.data.size();
      c->frames.push_back(std::move(msg));
      signal->notify();
      while (!c->closed && (c->frames.size() >= READ_AHEAD_FRAMES || c->frame_bytes >= READ_AHEAD_BYTES))
        co_await c->reader_gate.wait();
    }
  }

  // The first tick is taken at once, so the first check comes one period in.
  static asio::awaitable<void> tick(std::shared_ptr<Connection> c, std::shared_ptr<Signal> signal,
                                    milliseconds period) {
    auto next = Clock::now() + period;
    while (!c->closed) {
      c->ticker.expires_at(next);
      boost::system::error_code ec;
      co_await c->ticker.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (c->closed) co_return;
      if (ec) continue;
      c->tick_pending = true;
      signal->notify();
      next += period;
    }
  }

  // Keep-alive tick; true ends the connection.
  asio::awaitable<bool> on_tick(Connection& c) {
    c.tick_pending = false;
    // While the interface holds us back we are not reading, so quiet is ours.
    bool listening = backlog_.empty();
    if (listening && Clock::now() - c.last_received >= config_.timing.silence_limit) co_return true;
    c.last_ping = Clock::now();
    co_return !co_await c.ws->write_text("{\"t\":\"ping\"}");
  }

  // One received frame.
  asio::awaitable<bool> on_frame(Connection& c) {
    if (c.frames.empty()) co_return true;  // the stream ended
    WebSocketMessage msg = std::move(c.frames.front());
    c.frames.pop_front();
    c.frame_bytes -= msg.data.size();
    c.reader_gate.notify();
    if (msg.kind == WebSocketMessage::Kind::binary) {
      route_media_frame(std::span(reinterpret_cast<const std::uint8_t*>(msg.data.data()), msg.data.size()), voice_,
                        router_);
      co_return false;
    }
    auto value = parse_server_message(msg.data);
    if (!value) co_return false;
    co_return handle_message(c, std::move(*value));
  }

  bool handle_message(Connection& c, Json value) {
    std::string_view t = message_type(value);
    if (t == "ready") {
      delay_ = config_.timing.reconnect_delay_first;
      c.ready = true;
      token_ = json_text(value, "token");
      value["token"] = nullptr;
      c.uid = json_i64(value, "uid");
      c.media_key = json_text(value, "media_key");
      value["media_key"] = nullptr;
      write_session_token(session_file(), token_);
      forward(std::move(value));
      return false;
    }
    if (t == "pong") {
      value["ms"] = std::chrono::duration_cast<milliseconds>(Clock::now() - c.last_ping).count();
      forward(std::move(value));
      return false;
    }
    if (t == "voice" || t == "left") {
      apply_video_socket_rule(c, json_i64(value, "room"));
      forward(std::move(value));
      return false;
    }
    if (t == "error") {
      if (c.ready) {
        forward(std::move(value));
        return false;
      }
      c.session_ended = token_.empty() || json_str(value, "message") == SIGN_IN_AGAIN;
      forward(std::move(value));
      return true;
    }
    const NetTexts& texts = *config_.texts;
    const std::string* notice = t == "expired"            ? &texts.expired
                                : t == "replaced"         ? &texts.replaced
                                : t == "password_changed" ? &texts.password_changed
                                                          : nullptr;
    if (notice) {
      this->notice(*notice);
      c.session_ended = true;
      return true;
    }
    forward(std::move(value));
    return false;
  }

  void apply_video_socket_rule(Connection& c, std::int64_t room) {
    if (room == 0) {
      c.video.reset();
      return;
    }
    if (c.media_key.empty()) return;
    if (c.video && c.video->room == room && video_queue_open(c)) return;
    if (!config_.spawn_video_socket) return;
    VideoSocketStart start{room,    c.uid,   c.media_key, websocket_url(config_.base_url), config_.extra_ca_file,
                           router_, workers_};
    auto fresh = config_.spawn_video_socket(std::move(start));
    auto old = std::move(c.video);
    c.video = std::move(fresh);
    old.reset();
  }

  // Into the video socket's queue; a full queue drops the chunk and says so
  // (at most once an interval), so that the sender eases off.
  void queue_video(Connection& c, OutgoingVideo&& video) {
    if (c.video->queue.try_send(std::move(video)) == SendError::none) return;
    auto now = Clock::now();
    if (!c.last_video_pressure || now - *c.last_video_pressure >= config_.timing.video_pressure_interval) {
      c.last_video_pressure = now;
      post_own(Json{{"t", "video_pressure"}});
    }
  }

  static bool video_queue_open(const Connection& c) {
    return c.video && c.video->queue && (!c.video->queue_open || c.video->queue_open());
  }

  // A finished media job.
  asio::awaitable<bool> on_job_report(Connection& c) {
    JobReport report = std::move(c.job_reports.front());
    c.job_reports.pop_front();
    if (c.running_jobs > 0) --c.running_jobs;
    if (report.crashed) {
      notice(config_.texts->job_crashed);
      co_return false;
    }
    if (auto* json = std::get_if<Json>(&report.outcome)) {
      if (message_type(*json) == "saved") {
        post_own(std::move(*json));
        co_return false;
      }
      co_return !co_await c.ws->write_text(dump_compact(*json));
    }
    if (auto* error = std::get_if<JobError>(&report.outcome)) notice(config_.texts->job_failed + error->message);
    co_return false;
  }

  // One command of the request queue.
  asio::awaitable<bool> on_command(Connection& c, ConnectionEnd& end) {
    auto command = requests_.try_recv();
    if (!command) {
      if (!requests_.finished()) co_return false;
      end.queue_closed = true;
      co_return true;
    }
    if (auto* json = std::get_if<Json>(&*command)) {
      bool logout = message_type(*json) == "logout";
      c.session_ended = logout;
      if (!co_await c.ws->write_text(dump_compact(*json))) co_return true;
      co_return logout;
    }
    if (auto* frame = std::get_if<std::vector<std::uint8_t>>(&*command)) {
      bool video = !frame->empty() && ((*frame)[0] == 2 || (*frame)[0] == 4);
      if (video && video_queue_open(c)) {
        queue_video(c, OutgoingVideo(std::move(*frame)));
        co_return false;
      }
      co_return !co_await c.ws->write_binary(std::move(*frame));
    }
    // A video chunk's mark goes when the chunk has been written or dropped
    // (the command ends with this call), which tells the sender the path is free.
    if (auto* video = std::get_if<OutgoingVideo>(&*command)) {
      if (video_queue_open(c)) {
        queue_video(c, std::move(*video));
        co_return false;
      }
      co_return !co_await c.ws->write_binary(std::move(video->bytes));
    }
    if (auto* job = std::get_if<std::shared_ptr<MediaJob>>(&*command); job && *job) start_job(c, std::move(*job));
    co_return false;
  }

  void start_job(Connection& c, std::shared_ptr<MediaJob> job) {
    ++c.running_jobs;
    MediaJobContext context{sink_, config_.base_url, token_, config_.extra_ca_file, c.abort_jobs, config_.texts};
    std::weak_ptr<Connection> weak = current_;
    std::weak_ptr<Signal> weak_signal = signal_;
    asio::post(jobs_, [job = std::move(job), context = std::move(context), weak, weak_signal, ex = ex_]() mutable {
      JobReport report;
      if (context.aborted()) return;
      try {
        report.outcome = job->run(context);
      } catch (...) {
        report.crashed = true;
      }
      if (context.aborted()) return;  // the connection ended: no report
      asio::post(ex, [report = std::move(report), weak, weak_signal]() mutable {
        auto c = weak.lock();
        auto s = weak_signal.lock();
        if (!c || !s || c->closed) return;
        c->job_reports.push_back(std::move(report));
        s->notify();
      });
    });
  }

  SessionConfig config_;
  CommandReceiver& requests_;
  // Server messages and own events that wait for room in the interface queue.
  std::deque<UiEvent>& backlog_;
  UiEventSink sink_;
  VoiceFrameSink voice_;
  asio::any_io_executor ex_;
  asio::any_io_executor jobs_;
  asio::any_io_executor workers_;
  std::shared_ptr<Signal> signal_;
  std::shared_ptr<Doorbell> doorbell_;
  std::minstd_rand random_;
  VideoRouterSender router_;
  std::shared_ptr<Connection> current_;  // while a connection is open
  std::string token_;
  milliseconds delay_{1000};
};
}  // namespace

asio::awaitable<void> run_session(SessionConfig config, CommandReceiver requests, UiEventSink sink,
                                  VoiceFrameSink voice, asio::any_io_executor job_executor,
                                  asio::any_io_executor worker_executor) {
  auto ex = co_await asio::this_coro::executor;
  SessionCarry carry{std::move(requests), {}};
  auto pause = config.timing.reconnect_delay_first;
  for (;;) {
    std::shared_ptr<Session> session;
    bool failed = false;
    try {
      session = std::make_shared<Session>(config, carry, sink, voice, ex, job_executor, worker_executor);
      co_await session->run();
    } catch (...) {
      // Whatever went wrong inside the network code must not end networking
      // unseen: the user is told, and the session starts again from the
      // stored token (or signed out) after a pause.
      failed = true;
    }
    if (session) session->stop();
    session.reset();
    if (!failed || carry.requests.finished()) co_return;
    carry.backlog.push_back(LocalEvent{Json{{"t", "error"}, {"message", config.texts->network_failed}}});
    asio::steady_timer wait(ex);
    wait.expires_after(pause);
    boost::system::error_code ignored;
    co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    pause = std::min(pause * 2, config.timing.reconnect_delay_max);
  }
}
