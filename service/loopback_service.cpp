// The loopback service's server: accept, TLS, then either the WebSocket
// (main or video connection) or plain HTTP requests. One I/O thread runs
// every connection; the data and the records sit behind one lock so tests
// can read them from their own thread.
#include "loopback_service.h"
#include "service_calls.h"

#include "service_account.h"

#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "json_fields.h"
#include "platform/app_data.h"
#include "service_community.h"
#include "service_random.h"
#include "service_messages.h"
#include "service_limits.h"
#include "service_record.h"
#include "service_throttle.h"
#include "service_sounds.h"
#include "service_store.h"
#include "test_ca.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using nlohmann::json;

namespace {
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using WsStream = websocket::stream<TlsStream>;

// A 1 x 1 PNG, the answer to a key that names no stored picture.
constexpr const char* TINY_PNG_BASE64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// x-filename is the name's UTF-8 bytes in URL-safe Base64 without padding.
std::string decode_filename(const std::string& encoded) {
  // The value of one character in the URL-safe alphabet, where '-' and '_' take the places of '+'
  // and '/'. Anything else gives -1, padding '=' included.
  auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  std::string out;
  // `count` is how many low bits of `bits` are not yet written out. "SGk" reads as 18, 6, 36:
  // after two characters 12 bits wait and the top 8 give 72 ('H'), after the third 10 bits wait
  // and give 105 ('i'). The 2 bits left at the end are dropped.
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : encoded) {
    int d = digit(c);
    // One foreign character empties the whole name rather than leaving a half-decoded one.
    if (d < 0) return {};
    bits = (bits << 6) | static_cast<std::uint32_t>(d);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// One compact line of JSON. Texts that came from clients may hold broken UTF-8: the replace
// handler puts a substitute character there, where the default handler would throw.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// One WebSocket connection, touched on the I/O thread alone. Its reading and writing coroutines
// share ownership of it, so it lives until both have ended.
struct Conn {
  // `wake` takes its executor from `ws`, so `ws` has to stay declared before it.
  explicit Conn(TlsStream&& stream) : ws(std::move(stream)), wake(ws.get_executor()) {}
  int index = 0;
  WsStream ws;
  // Used as a signal, not a clock: the writer sleeps on it without a deadline, and cancelling it
  // means "look at the queue again".
  asio::steady_timer wake;
  // Frames waiting to be written, oldest first: whether the frame is binary, then its payload.
  std::deque<std::pair<bool, std::string>> out;
  std::size_t out_bytes = 0;  // of the frames in `out`
  bool closed = false;
  bool signed_in = false;
  // Set for the second connection that carries only video. It counts as signed in, but
  // live_main_connections() leaves it out, so it gets no state or presence messages.
  bool video = false;
  std::int64_t user = 0;
  // The session's token in the clear, kept so that "logout" can work out which digest to erase.
  std::string token;
  // The voice room this connection sits in, 0 when it is in no call.
  std::int64_t voice_room = 0;

  // Ends the connection without a TLS or WebSocket farewell; a pending read or write then fails
  // and its coroutine finishes. `closed` is set before the timer is cancelled, because the woken
  // writer tests it to leave its loop.
  void close() {
    if (closed) return;
    closed = true;
    error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).close();
    wake.cancel();
  }
};
}  // namespace

// The service itself. Connections and `share` belong to the I/O thread, the data further down to
// `lock`. The mutex is not recursive and queue() takes it, so nothing that sends (queue_json,
// to_users, deliver, broadcast_online) may be called while it is held. That is why the handlers
// below gather their results behind the lock and send them after it.
struct LoopbackService::Impl {
  ServiceOptions options;
  std::filesystem::path state_dir;
  // True when start() made a temporary folder, which stop() then deletes.
  bool owns_state_dir = false;
  asio::io_context ioc{1};
  ssl::context tls{ssl::context::tls_server};
  tcp::acceptor acceptor{ioc};
  std::thread thread;
  std::uint16_t port = 0;

  // I/O thread only.
  std::vector<std::weak_ptr<Conn>> conns;
  ShareRelay share;  // screen and camera video: flags, audiences, relayed frames
  // How to close the streams that are still in the handshake or in plain HTTP, by the id serve()
  // gave them. Each entry refers to a local variable of its coroutine, so it must be erased before
  // that stream is moved or destroyed.
  std::map<int, std::function<void()>> http_closers;
  int next_http = 0;

  // Behind `lock`.
  mutable std::mutex lock;
  // Signalled without holding `lock`, so a waiter can miss a signal; wait_until() looks again
  // after at most 20 ms for that reason.
  mutable std::condition_variable changed;
  ServiceModel model;
  ServiceSoundboard soundboard;
  ServiceCalls calls;
  ServicePresence presence;
  BoundedRecord<ReceivedFrame> received;
  std::vector<std::string> unhandled;  // types of signed-in requests nothing answered
  std::vector<std::string> http_log;
  std::map<std::string, std::int64_t> tokens;  // user by session_digest(token): the token itself is never kept
  // User by media key. A key is handed out in "ready" and presented by the video connection's
  // hello. Unlike the sessions these are not stored, so a restart forgets them.
  std::map<std::string, std::int64_t> media_keys;
  ServiceStore store;  // open when the service has a state folder of its own
  int accepted = 0;
  std::vector<std::chrono::steady_clock::time_point> accept_times;
  // How many of the next connections to close right after accepting; it counts down to 0.
  int refuse = 0;
  // While set, frames are still read and recorded, but none is handled and queue() drops what
  // would go out.
  bool silent = false;
  std::chrono::milliseconds ready_delay{0};
  bool ready_without_token = false;
  // The token the next sign-in gets instead of a random one; used once.
  std::optional<std::string> next_token;
  // While set, a sign-in request is refused with this text before its secret is looked at.
  std::optional<std::string> auth_error;
  int http_error = 0;
  bool http_stall = false;
  AttemptThrottle account_attempts{ACCOUNT_ATTEMPTS, ATTEMPT_WINDOW_SECONDS};
  // Both counts live in memory only. The account's count follows the person over several
  // connections, the connection's count follows one client over several logins.
  AttemptThrottle connection_attempts{CONNECTION_ATTEMPTS, ATTEMPT_WINDOW_SECONDS};

  // ---------------- Start and stop ----------------
  void start() {
    // The order matters: the folder must exist before the credentials go into it, and the data
    // must be loaded before the thread starts, since the loading code does not take `lock`.
    state_dir = options.state_dir;
    if (state_dir.empty()) {
      // A random name keeps services that run at the same time out of each other's files.
      state_dir = std::filesystem::temp_directory_path() / ("kestrune-service-" + random_text(10));
      owns_state_dir = true;
    }
    auto creds = make_server_credentials(state_dir, options.cert_host);
    if (!options.ca_out.empty()) {
      std::filesystem::create_directories(options.ca_out.parent_path());
      std::filesystem::copy_file(state_dir / "ca.pem", options.ca_out,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
    tls.use_certificate_chain(asio::buffer(creds.cert_pem));
    tls.use_private_key(asio::buffer(creds.key_pem), ssl::context::pem);
    received.set_limits(options.record);
    share.set_record(options.record);
    load_community_data();

    // Bound to the loopback address, so only programs on this machine can connect.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
    acceptor.open(endpoint.protocol());
    // Lets a restarted service take the same port while connections of the previous run still
    // linger in the system.
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    // Read back from the socket, because a requested port of 0 makes the system choose a free one.
    port = acceptor.local_endpoint().port();
    // Started before the thread: run() returns at once when the context has no work, and the
    // accept loop is that work.
    asio::co_spawn(ioc, accept_loop(), asio::detached);
    thread = std::thread([this] { ioc.run(); });
  }

  // Whether the community, and not only the sessions, is written to the store. Loading may turn
  // `keep_data` off to protect files it could neither read nor move.
  bool keeps_data() const { return options.keep_data && store.is_open(); }

  // A service given a state folder keeps its sessions there (and, with
  // keep_data, the community), so a client signed in before a restart
  // resumes afterwards. A store that cannot be read is moved aside, never
  // written over.
  void open_store() {
    // Without a folder of its own the service stays in memory: the store is never opened and
    // persist() does nothing.
    if (options.state_dir.empty()) return;
    std::string error;
    if (store.open(state_dir, error)) return;
    // An empty path means the old store could not be moved. It is then not opened again, so it
    // stays as it was.
    const auto aside = ServiceStore::set_aside(state_dir);
    std::fprintf(stderr, "kestrune-service: the stored community could not be opened (%s); %s\n", error.c_str(),
                 aside.empty() ? "it is left as it was and nothing is stored" : ("kept as " + aside.string()).c_str());
    // With the unreadable store out of the way, a second try starts a new one in the same folder.
    if (!aside.empty() && !store.open(state_dir, error))
      std::fprintf(stderr, "kestrune-service: no store in %s: %s\n", state_dir.c_str(), error.c_str());
  }

  // Fills the model from the first source that works: the store's tables, then the single file of
  // earlier versions, then the demo community. The sessions follow, and one persist() writes the
  // result.
  void load_community_data() {
    open_store();
    bool loaded = false, imported = false;
    if (keeps_data()) {
      if (store.has_community()) {
        loaded = store.load(model);
        if (!loaded) {
          const auto aside = ServiceStore::set_aside(state_dir);
          std::string error;
          std::fprintf(stderr, "kestrune-service: the stored community could not be read; kept as %s\n",
                       aside.empty() ? "it was" : aside.c_str());
          // A failed load may have filled part of the model, so the next source starts from an
          // empty one.
          model = ServiceModel{};
          // Without a fresh store to write to, the community is no longer kept for this run. That
          // also makes the check below skip the import.
          if (aside.empty() || !store.open(state_dir, error)) options.keep_data = false;
        }
      }
      if (!loaded && keeps_data()) {
        // The single file of earlier versions, read into the tables once.
        switch (load_community(state_dir, model)) {
          case LoadResult::loaded:
            loaded = imported = true;
            break;
          case LoadResult::unreadable: {
            const auto aside = set_aside_community(state_dir);
            std::fprintf(stderr, "kestrune-service: the stored community could not be read; kept as %s\n",
                         aside.empty() ? "it was" : aside.c_str());
            // It could not be moved: never write over it.
            if (aside.empty()) options.keep_data = false;
            break;
          }
          case LoadResult::missing:
            break;
        }
      }
    }
    // The demo is only a starting point. Once a community has been loaded it is left out, so
    // changes made in earlier runs are not overlaid.
    if (!loaded && options.demo) load_demo_community(model);
    load_sessions();
    // The earlier file is set aside only once the tables hold what it held.
    if (persist() && imported && keeps_data()) keep_imported_community(state_dir);
  }

  // Behind `lock` (or before the I/O thread runs): at the end of every
  // request that changed the model or the sessions, one transaction.
  bool persist() {
    // False means that nothing was written. Request handlers ignore it and go on with the data in
    // memory.
    if (!store.is_open()) return false;
    // A null model asks for the sessions alone, for a service that has a folder but does not keep
    // its community.
    if (store.save(keeps_data() ? &model : nullptr, tokens)) return true;
    std::fprintf(stderr, "kestrune-service: the community could not be written to %s\n", state_dir.c_str());
    return false;
  }

  void load_sessions() {
    tokens = store.load_sessions();
    // Sessions of earlier versions, kept in the clear: taken in as digests
    // and the file removed once they are stored.
    if (options.state_dir.empty()) return;
    const auto file = state_dir / "sessions.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    std::ifstream in(file);
    // Parsing without exceptions: a broken file gives a discarded value, which is no object, so no
    // session is taken from it.
    const json saved = json::parse(in, nullptr, false);
    if (saved.is_object())
      for (const auto& [token, uid] : saved.items())
        if (uid.is_number_integer()) tokens[session_digest(token)] = uid.get<std::int64_t>();
    // The clear-text file goes only after its sessions are in the store. If saving fails it stays
    // for the next start.
    if (store.is_open() && store.save(nullptr, tokens)) std::filesystem::remove(file, ec);
  }
  // Behind `lock`.
  void save_sessions() { persist(); }

  // Closing is posted to the I/O thread because the acceptor and the connections belong to it. The
  // caller waits for that thread to end before the folder is touched.
  void stop() {
    asio::post(ioc, [this] {
      error_code ignored;
      acceptor.close(ignored);
      close_all();
      ioc.stop();
    });
    // Only after this can no request write into the folder that is removed next.
    if (thread.joinable()) thread.join();
    if (owns_state_dir) {
      std::error_code ignored;
      std::filesystem::remove_all(state_dir, ignored);
    }
  }

  // WebSocket connections are found through `conns`, the ones still in HTTP through
  // `http_closers`. Closing a stream does not resume its coroutine on the spot, so no entry is
  // erased while the second loop walks the map.
  void close_all() {
    for (auto& weak : conns)
      if (auto c = weak.lock()) c->close();
    conns.clear();
    for (auto& [id, closer] : http_closers) closer();
    http_closers.clear();
  }

  void notify() { changed.notify_all(); }

  // ---------------- Accepting ----------------
  asio::awaitable<void> accept_loop() {
    for (;;) {
      error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        // A closed acceptor means the service is stopping. Other errors concern a single
        // connection attempt, and accepting goes on.
        if (!acceptor.is_open()) co_return;
        continue;
      }
      bool refuse_this = false;
      {
        std::lock_guard held(lock);
        ++accepted;
        // Noted before the refusal below, so refused connections appear in the count and in the
        // times too, and a client's reconnect delays can be measured.
        accept_times.push_back(std::chrono::steady_clock::now());
        if (refuse > 0) {
          --refuse;
          refuse_this = true;
        }
      }
      notify();
      if (refuse_this) {
        // Closed before the TLS handshake, so the client sees a dropped connection and not an
        // error answer.
        socket.close(ec);
        continue;
      }
      // Small frames go out at once instead of waiting to be joined with later ones.
      socket.set_option(tcp::no_delay(true), ec);
      asio::co_spawn(ioc, serve(std::move(socket)), asio::detached);
    }
  }

  // One accepted connection from the handshake to its end. It answers HTTP requests one after
  // another until the client stops, or until a request asks for a WebSocket; then the stream moves
  // into a Conn and this coroutine waits until that is over.
  asio::awaitable<void> serve(tcp::socket socket) {
    TlsStream stream(std::move(socket), tls);
    int http_id = ++next_http;
    http_closers[http_id] = [&stream] {
      error_code ignored;
      beast::get_lowest_layer(stream).close();
    };
    // Removes the closer on every way out of the coroutine. Declared after `stream`, it is
    // destroyed before it, so the closer never outlives what it refers to.
    struct Forget {
      Impl* self;
      int id;
      ~Forget() { self->http_closers.erase(id); }
    } forget{this, http_id};

    error_code ec;
    // A client that connects and never finishes the handshake is dropped after ten seconds.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    co_await stream.async_handshake(ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // Outside the loop on purpose: one read may take in the start of the next request, and those
    // bytes must still be here for the next round.
    beast::flat_buffer buffer;
    for (;;) {
      // A parser reads a single message, so every request gets a new one.
      http::request_parser<http::string_body> parser;
      // 600 MiB, or 629,145,600 bytes. Beast's own default is far smaller and would refuse large
      // uploads.
      parser.body_limit(600ull * 1024 * 1024);
      // Renewed on each round, this covers both the idle wait for a request and the reading of its
      // whole body.
      beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(60));
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      auto request = parser.release();
      if (websocket::is_upgrade(request)) {
        // The WebSocket layer has timeouts of its own, and the TCP stream's timer must not run
        // beside them.
        beast::get_lowest_layer(stream).expires_never();
        // The stream is about to be moved away, so the closer that refers to it has to go first.
        http_closers.erase(http_id);
        // An upgrade at another path ends the connection without an answer.
        if (std::string(request.target()) != "/ks/connect") co_return;
        auto conn = std::make_shared<Conn>(std::move(stream));
        co_await run_websocket(conn, std::move(request));
        co_return;
      }
      auto response = handle_http(request);
      response.keep_alive(request.keep_alive());
      response.prepare_payload();
      bool stall = false;
      {
        // The flag is copied so that `lock` is free again before the next co_await. A coroutine
        // that slept with it held would block the one thread that could wake it.
        std::lock_guard held(lock);
        stall = http_stall;
      }
      if (stall) {
        // The answer's head promises a body that never comes.
        http::response_serializer<http::string_body> head(response);
        co_await http::async_write_header(stream, head, asio::redirect_error(asio::use_awaitable, ec));
        // Keeps the stream open for up to ten minutes after the head, so that the client's own
        // timeout is what ends the request.
        asio::steady_timer never(co_await asio::this_coro::executor);
        never.expires_after(std::chrono::minutes(10));
        co_await never.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return;
      }
      co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || !request.keep_alive()) co_return;
    }
  }

  // ---------------- HTTP ----------------
  std::int64_t bearer_user(const http::request<http::string_body>& request) {
    // The caller holds `lock`, which guards `tokens`. The result is 0 for a missing header,
    // another scheme, an empty token or an unknown one.
    std::string header(request[http::field::authorization]);
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.substr(0, prefix.size()) != prefix) return 0;
    // The map's keys are digests, so the presented token is digested before the search.
    auto it = tokens.find(session_digest(std::string(header.substr(prefix.size()))));
    return it == tokens.end() ? 0 : it->second;
  }

  // Behind `lock`: what `uid` has uploaded so far.
  std::int64_t uploaded_bytes(std::int64_t uid) const {
    std::int64_t total = 0;
    for (const auto& [id, upload] : model.uploads)
      if (upload.owner == uid) total += upload.size;
    return total;
  }
  // Behind `lock`: an upload's bytes, read from the state folder; only files
  // the model knows are served.
  std::optional<std::string> stored_upload(const std::string& id) const {
    // The id is text from the request's path. One that the model does not list returns here,
    // before a file is looked for.
    if (!model.uploads.count(id)) return std::nullopt;
    return load_upload(state_dir, id);
  }

  http::response<http::string_body> handle_http(const http::request<http::string_body>& request) {
    http::response<http::string_body> response;
    response.version(11);
    response.set(http::field::content_type, "application/octet-stream");
    std::string target(request.target());
    // Held for the whole request, disk access included. Nothing below sends or waits; the finished
    // response is written by serve().
    std::lock_guard held(lock);
    http_log.push_back(std::string(request.method_string()) + " " + target);
    notify();
    auto status = [&](http::status s) {
      response.result(s);
      return response;
    };
    // A forced error comes before the sign-in check and hits every path while it is set. The
    // request has been logged by then.
    if (http_error) return status(static_cast<http::status>(http_error));
    std::int64_t uid = bearer_user(request);
    constexpr std::string_view files = "/ks/files/", media_path = "/ks/media/";
    if (request.method() == http::verb::post && target.rfind(files, 0) == 0) {
      if (!uid) return status(http::status::unauthorized);
      // The room is the number after the prefix: "/ks/files/10" gives 10, and text that is no
      // number gives 0.
      std::int64_t room = std::atoll(target.c_str() + files.size());
      if (!model.can_see_room(uid, room)) return status(http::status::forbidden);
      // Over the sender's quota, or not kept on disk: refused (the client
      // shows "storage full"), so nobody posts a file that is not there.
      const auto size = static_cast<std::int64_t>(request.body().size());
      // Filling the quota exactly is allowed: with 90 of 100 bytes used, a body of 10 passes and
      // one of 11 is refused.
      if (uploaded_bytes(uid) + size > options.upload_quota) return status(http::status::insufficient_storage);
      std::string id = random_text(40);
      // The bytes reach the disk before the model learns the id, so a failed write leaves no entry
      // that names a missing file.
      if (!save_upload(state_dir, id, request.body())) return status(http::status::insufficient_storage);
      model.uploads[id] = {decode_filename(std::string(request["x-filename"])), size, uid};
      persist();
      response.result(http::status::ok);
      response.body() = id;
      return response;
    }
    if (request.method() == http::verb::get && target.rfind(media_path, 0) == 0) {
      if (!uid) return status(http::status::unauthorized);
      auto bytes = stored_upload(target.substr(media_path.size()));
      if (!bytes) return status(http::status::not_found);
      response.result(http::status::ok);
      response.body() = std::move(*bytes);
      return response;
    }
    return status(http::status::not_found);
  }

  // ---------------- WebSocket ----------------
  asio::awaitable<void> run_websocket(std::shared_ptr<Conn> c, http::request<http::string_body> request) {
    error_code ec;
    c->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // Strangers may send only small frames. The limit is raised at the end of the loop, once the
    // connection has signed in.
    c->ws.read_message_max(SERVICE_FRAME_MAX_BEFORE_SIGN_IN);
    co_await c->ws.async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    {
      std::lock_guard held(lock);
      c->index = accepted;
    }
    // A weak reference: the list never keeps a connection alive, and dead entries are cleared out
    // by live_main_connections().
    conns.push_back(c);
    // The writer runs beside the reader and holds its own reference to the connection.
    asio::co_spawn(ioc, write_loop(c), asio::detached);
    beast::flat_buffer buffer;
    for (;;) {
      buffer.clear();
      co_await c->ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || c->closed) break;
      // Stamped with who the connection belonged to when the frame came in; a login request is
      // therefore recorded with user 0.
      ReceivedFrame frame;
      frame.connection = c->index;
      frame.user = c->user;
      frame.video = c->video;
      frame.binary = c->ws.got_binary();
      frame.data = beast::buffers_to_string(buffer.data());
      // A large frame leaves no large buffer behind it.
      if (buffer.capacity() > (64u << 10)) buffer.shrink_to_fit();
      if (!frame.binary) {
        frame.json = json::parse(frame.data, nullptr, false);
        // Text that is no JSON is recorded as null, and handle_text() ignores it because it is not
        // an object.
        if (frame.json.is_discarded()) frame.json = nullptr;
      }
      bool quiet;
      {
        std::lock_guard held(lock);
        // Recorded before it is handled, so a test that waits for a request may see it before the
        // answer has been sent.
        if (received.on()) received.add(frame, frame.data.size());
        quiet = silent;
      }
      notify();
      if (quiet) continue;
      if (frame.binary) {
        relay_media(*c, frame.data);
      } else {
        // The next frame is read only after this one is done, so a client's requests are handled
        // in the order they came, even when a sign-in is being delayed.
        co_await handle_text(c, frame.json);
      }
      // Looked at after each frame, because the one just handled may have been the sign-in or the
      // video hello.
      if (c->signed_in) c->ws.read_message_max(c->video ? SERVICE_FRAME_MAX_VIDEO : SERVICE_FRAME_MAX_SIGNED_IN);
    }
    c->close();
    // Kept before the flag is cleared. The end of a video connection changes nothing about who is
    // online.
    bool was_signed_in = c->signed_in && !c->video;
    c->signed_in = false;
    if (was_signed_in) {
      // The same person may be connected from another device. Their shares and activity are
      // forgotten only with the last main connection.
      bool still_here = false;
      for (auto& other : live_main_connections()) still_here = still_here || other->user == c->user;
      if (!still_here) {
        // Sent before `lock` is taken, since deliver() ends in queue(), which takes it as well.
        deliver(share.forget(c->user));
        std::lock_guard held(lock);
        forget_activity(presence, c->user);
      }
      // Needed even when another device remains: the connection that ended may have been the one
      // in a voice room.
      broadcast_online();
    }
    notify();
  }

  void deliver(const ShareRelay::Delivery& messages) {
    for (const auto& [user, message] : messages) to_users({user}, message);
  }

  // The only place that writes frames, because a WebSocket stream allows one write at a time. It
  // sends the queue in order and sleeps when it is empty.
  asio::awaitable<void> write_loop(std::shared_ptr<Conn> c) {
    while (!c->closed) {
      if (c->out.empty()) {
        // Sleeps until queue() or close() cancels the timer. No wake-up is lost: both run on this
        // thread, and the queue is checked again before each sleep.
        c->wake.expires_at(asio::steady_timer::time_point::max());
        error_code ignored;
        co_await c->wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        continue;
      }
      // Moved out before the write, because queue() may append to the queue or clear it while the
      // write is under way.
      auto [binary, data] = std::move(c->out.front());
      c->out.pop_front();
      // The count covers only frames still waiting, not the one being written.
      c->out_bytes -= data.size();
      c->ws.binary(binary);
      error_code ec;
      co_await c->ws.async_write(asio::buffer(data), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) c->close();
    }
  }

  // Puts a frame in the connection's queue and wakes its writer. It takes `lock`, so callers must
  // not hold it. A closed connection and silent mode swallow the frame without a word.
  void queue(Conn& c, bool binary, std::string data) {
    if (c.closed) return;
    {
      std::lock_guard held(lock);
      if (silent) return;
    }
    // A slow receiver loses media frames but keeps its connection: sound and pictures that arrive
    // late are of little use. Text is not dropped here, since a lost message would leave the
    // client's state wrong.
    if (binary &&
        (c.out.size() >= SERVICE_MEDIA_BACKLOG_FRAMES || c.out_bytes + data.size() > SERVICE_MEDIA_BACKLOG_BYTES))
      return;
    if (c.out.size() >= SERVICE_QUEUE_MAX_FRAMES || c.out_bytes + data.size() > SERVICE_QUEUE_MAX_BYTES) {
      // It stopped reading: end it rather than hold its backlog.
      c.out.clear();
      // Kept in step with the emptied queue, as the writer's arithmetic relies on the two
      // agreeing.
      c.out_bytes = 0;
      c.close();
      return;
    }
    c.out_bytes += data.size();
    c.out.emplace_back(binary, std::move(data));
    c.wake.cancel();
  }
  void queue_json(Conn& c, const json& message) { queue(c, false, dump(message)); }

  // The signed-in main connections, clearing closed ones out of `conns` on the way. The result
  // owns its connections and is a separate list, so callers may end connections or call this again
  // while they walk it. It does not take `lock` and can be used behind it, but only on the I/O
  // thread.
  std::vector<std::shared_ptr<Conn>> live_main_connections() {
    std::vector<std::shared_ptr<Conn>> out;
    for (auto it = conns.begin(); it != conns.end();) {
      auto c = it->lock();
      if (!c || c->closed) {
        it = conns.erase(it);
        continue;
      }
      if (c->signed_in && !c->video) out.push_back(c);
      ++it;
    }
    return out;
  }

  // Sends to every main connection of the users named, so each of a person's devices gets it. The
  // text is made once and reused. `except` is for a user to leave out; 0 leaves out nobody.
  void to_users(const std::vector<std::int64_t>& users, const json& message, std::int64_t except = 0) {
    std::set<std::int64_t> audience(users.begin(), users.end());
    std::string text = dump(message);
    for (auto& c : live_main_connections())
      if (audience.count(c->user) && c->user != except) queue(*c, false, text);
  }

  // Everyone online as `viewer` sees them: an invisible person is left out
  // for the others unless they are in a voice room.
  json online_message(std::int64_t viewer) {
    json people = json::array();
    std::set<std::int64_t> seen;
    for (auto& c : live_main_connections()) {
      // A person with two devices appears once.
      if (!seen.insert(c->user).second) continue;
      const std::int64_t voice = voice_room_of(c->user);
      // Starting values only. The calls, the presence and the shares each add what they know about
      // the person to this entry.
      json entry{{"id", c->user}, {"voice", voice}, {"mute", false}, {"deaf", false}};
      {
        std::lock_guard held(lock);
        if (!shows_presence(presence, c->user, viewer, voice)) continue;
        calls.add_presence(c->user, entry);
        add_presence_entry(presence, c->user, entry);
      }
      // Outside the lock's scope, as the shares belong to the I/O thread and not to `lock`.
      share.add_presence(c->user, entry);
      people.push_back(std::move(entry));
    }
    return {{"t", "online"}, {"people", people}};
  }
  void broadcast_online() {
    // The list differs from viewer to viewer, so it is made once per user and then shared by that
    // user's connections.
    std::map<std::int64_t, std::string> texts;
    for (auto& c : live_main_connections()) {
      auto [it, fresh] = texts.try_emplace(c->user);
      if (fresh) it->second = dump(online_message(c->user));
      queue(*c, false, it->second);
    }
  }

  // The room of the user's first connection that is in one, or 0. Handed to the calls as a
  // callback while `lock` is held, so it must not take it.
  std::int64_t voice_room_of(std::int64_t user) {
    for (auto& c : live_main_connections())
      if (c->user == user && c->voice_room) return c->voice_room;
    return 0;
  }

  // Behind `lock`: a moderator deafened `user` in the space of `room`.
  bool server_deaf(std::int64_t user, std::int64_t room) const {
    const ServiceRoom* r = model.room(room);
    if (!r) return false;
    // Limits are stored by space and user: being deafened in one space has no effect in the rooms
    // of another.
    auto it = model.moderation.voice_limits.find({r->space, user});
    return it != model.moderation.voice_limits.end() && it->second.deaf;
  }

  // Passes a binary frame on to the sender's call. It arrives as a kind byte and the payload, and
  // leaves as the kind byte, the sender's id in 8 bytes and the payload.
  void relay_media(Conn& from, const std::string& data) {
    if (!from.signed_in || data.empty()) return;
    auto kind = static_cast<std::uint8_t>(data[0]);
    bool video_kind = kind == 2 || kind == 4;
    // A video connection may carry video kinds only; the main connection may carry both video and
    // sound.
    if (from.video && !video_kind) return;
    std::string out(1, data[0]);
    auto id = static_cast<std::uint64_t>(from.user);
    // Lowest byte first: user 258 is written as 2, 1 and six zeros. The id comes from the sign-in,
    // so a client cannot name another sender.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((id >> (8 * i)) & 0xFF));
    out.append(data, 1, std::string::npos);
    // Media stays within the sender's call, and only what the sender may
    // send there goes out; a member deafened by a moderator hears nothing.
    std::int64_t room = voice_room_of(from.user);
    if (room == 0) return;
    std::set<std::int64_t> deafened;
    {
      std::lock_guard held(lock);
      if (!calls.may_send(model, from.user, room, kind)) return;
      if (!video_kind)
        for (auto& c : live_main_connections())
          if (c->voice_room == room && server_deaf(c->user, room)) deafened.insert(c->user);
    }
    // Where a user has several video connections, the last one in `conns` is used.
    std::map<std::int64_t, std::shared_ptr<Conn>> video_of;
    for (auto& weak : conns)
      if (auto c = weak.lock(); c && !c->closed && c->video && c->signed_in) video_of[c->user] = c;
    for (auto& c : live_main_connections()) {
      if (c->user == from.user || c->voice_room != room || deafened.count(c->user)) continue;
      if (video_kind && !share.relays_to(kind, from.user, c->user)) continue;
      // Noted before queue(), which may still drop the frame for a receiver that is behind.
      if (video_kind) share.record(from.user, c->user, out);
      // Video goes over the receiver's video connection when there is one, and otherwise over the
      // main one.
      if (video_kind && video_of.count(c->user)) {
        queue(*video_of[c->user], true, out);
        continue;
      }
      queue(*c, true, out);
    }
  }

  // Finishes a successful sign-in: it makes a token and a media key, then sends "ready", "state"
  // and the list of who is online, in that order. The state is built behind the lock and sent
  // after it.
  void sign_in(Conn& c, std::int64_t uid) {
    json ready{{"t", "ready"}, {"uid", uid}};
    json state;
    {
      std::lock_guard held(lock);
      std::string token = next_token ? *next_token : random_text(48);
      next_token.reset();
      tokens[session_digest(token)] = uid;
      save_sessions();
      c.token = token;
      std::string media_key = random_text(32);
      media_keys[media_key] = uid;
      // The session exists and is stored even when the answer leaves its token out.
      if (!ready_without_token) ready["token"] = token;
      ready["media_key"] = media_key;
      state = model.state_for(uid);
      state["sounds"] = soundboard.records();
    }
    // Set before the broadcast, because live_main_connections() would otherwise pass over this
    // connection.
    c.user = uid;
    c.signed_in = true;
    queue_json(c, ready);
    queue_json(c, state);
    broadcast_online();
  }

  bool answer_community(std::int64_t uid, const json& message, CommunityOutcome& outcome) {
    std::lock_guard held(lock);
    // Moderation is asked first, then the rest of the community code. False from both means the
    // request is someone else's, and handle_text() goes on looking.
    if (!handle_moderation_request(model, uid, message, static_cast<std::int64_t>(std::time(nullptr)), outcome) &&
        !handle_community_request(model, uid, message, static_cast<std::int64_t>(std::time(nullptr)), outcome))
      return false;
    if (outcome.changed) persist();
    return true;
  }
  void deliver_community(Conn& c, const CommunityOutcome& outcome) {
    // Fresh states go out before the messages. Each is built under a short lock of its own, as
    // sending it takes the lock again.
    for (std::int64_t user : outcome.fresh_state) {
      json state;
      {
        std::lock_guard held(lock);
        state = model.state_for(user);
        state["sounds"] = soundboard.records();
      }
      to_users({user}, state);
    }
    for (const auto& message : outcome.to_sender) queue_json(c, message);
    for (const auto& [user, message] : outcome.to_user) to_users({user}, message);
    for (const auto& action : outcome.voice_actions) apply_voice_action(action);
  }

  // A moderator's change to a member's call in one space: a disconnect
  // takes them out of the room (the client leaves on "voice" with room 0);
  // otherwise their call hears of the rights and deafening now in force.
  void apply_voice_action(const CommunityOutcome::VoiceAction& action) {
    bool moved = false;
    for (auto& c : live_main_connections()) {
      if (c->user != action.user || c->voice_room == 0) continue;
      json answer{{"t", "voice"}};
      ServiceCallResult left;
      {
        std::lock_guard held(lock);
        const ServiceRoom* r = model.room(c->voice_room);
        // Someone who is in a call of another space is left alone.
        if (!r || r->space != action.space) continue;
        if (action.disconnect) {
          left = calls.voice_changed(model, c->user, c->voice_room, 0, json::object(),
                                               [this](std::int64_t user) { return voice_room_of(user); });
          answer["room"] = 0;
        } else {
          answer["room"] = c->voice_room;
          answer["perms"] = calls.voice_perms(model, c->user, c->voice_room);
          answer["server_deaf"] = server_deaf(c->user, c->voice_room);
        }
      }
      // Done after the lock is released, since deliver() sends. The room is cleared first, so the
      // lists sent from here on show the person outside it.
      if (action.disconnect) {
        c->voice_room = 0;
        share.note_voice(c->user, json{{"t", "voice"}, {"room", 0}});
        deliver(left);
        moved = true;
      }
      queue_json(*c, answer);
    }
    if (moved) broadcast_online();
  }

  // Soundboard: a play goes to everyone in the caller's voice room; a change
  // of a space's sounds sends its members a fresh state, which lists them.
  void handle_sound_request(Conn& c, const std::string& t, const json& message) {
    std::optional<json> play;
    std::optional<std::string> refusal;
    // A state for each connection of the space's members, built behind the lock and sent once it
    // is free. They differ by user, so one text cannot serve them all.
    std::vector<std::pair<std::shared_ptr<Conn>, json>> states;
    {
      std::lock_guard held(lock);
      if (t == "sound_play") {
        play = soundboard.play(model, c.user, c.voice_room, message, std::chrono::steady_clock::now());
      } else {
        refusal = t == "sound_add" ? soundboard.add(model, c.user, message) : soundboard.drop(model, c.user, message);
        const std::int64_t gid = int_of(message, "space");
        // No refusal means the sounds did change, and only then do the members need a new state.
        if (!refusal)
          for (auto& other : live_main_connections()) {
            if (!model.is_member(other->user, gid)) continue;
            json state = model.state_for(other->user);
            state["sounds"] = soundboard.records();
            states.emplace_back(other, std::move(state));
          }
      }
    }
    // The caller's own connection passes the same test, so they get the play as well.
    if (play)
      for (auto& other : live_main_connections())
        if (other->voice_room == c.voice_room) queue_json(*other, *play);
    if (refusal) queue_json(c, {{"t", "error"}, {"message", *refusal}});
    for (auto& [other, state] : states) queue_json(*other, state);
  }

  static std::int64_t unix_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

  // ---------------- Wrong secrets (behind `lock`) ----------------
  // An account is throttled under its id whether it signs in or asks for a
  // code while signed in; a login that names nobody, under its text.
  std::string account_key(const std::string& login) const {
    const ServiceUser* u = model.user_by_login(login);
    // The prefixes keep the two kinds apart: a login typed as "user:5" that names nobody becomes
    // "login:user:5" and cannot use up the tries of account 5.
    return u ? "user:" + std::to_string(u->id) : "login:" + login;
  }
  static std::string connection_key(const Conn& c) { return "connection:" + std::to_string(c.index); }
  std::int64_t attempt_wait(const Conn& c, const std::string& account) const {
    const std::int64_t now = unix_now();
    std::int64_t wait = connection_attempts.wait_seconds(connection_key(c), now);
    // The longer of the two waits counts. The account is empty for "resume", which names none, and
    // then the connection's wait stands alone.
    if (!account.empty()) wait = std::max(wait, account_attempts.wait_seconds(account, now));
    return wait;
  }
  void attempt_failed(const Conn& c, const std::string& account) {
    const std::int64_t now = unix_now();
    connection_attempts.failed(connection_key(c), now);
    if (!account.empty()) account_attempts.failed(account, now);
  }
  void attempt_succeeded(const Conn&, const std::string& account) {
    // Only the account's failures are forgiven. Those of the connection stay, so signing in to one
    // account does not renew the tries against others.
    if (!account.empty()) account_attempts.succeeded(account);
  }

  // Accounts, profiles, spaces, friends and groups (service_account.h).
  bool take_account_request(Conn& c, const json& message) {
    AccountOutcome outcome;
    std::vector<std::pair<std::int64_t, json>> states;
    std::int64_t wait = 0;
    // The voice rooms a leaving member or a deleted server may leave people in.
    std::set<std::int64_t> space_rooms;
    {
      std::lock_guard held(lock);
      const std::string type = text_of(message, "t");
      // Collected before the request is carried out, because deleting a space may take its rooms
      // out of the model, and who sat in them could then not be found.
      if (type == "leave" || type == "drop_space")
        for (const auto& r : model.rooms)
          if (r.space == int_of(message, "space") && r.voice) space_rooms.insert(r.id);
      const bool guess = account_request_checks_secret(text_of(message, "t"));
      const std::string account = "user:" + std::to_string(c.user);
      if (guess) wait = attempt_wait(c, account);
      // False hands the request back to handle_text(). A throttled request is not carried out, yet
      // it counts as taken and gets the waiting text as its answer.
      if (wait == 0 && !handle_account_request(model, c.user, message, unix_now(), outcome)) return false;
      if (wait > 0) outcome.replies.push_back({{"t", "error"}, {"message", too_many_attempts_text(wait)}});
      if (outcome.secret_refused) attempt_failed(c, account);
      else if (guess && wait == 0) attempt_succeeded(c, account);
      if (outcome.changed) persist();
      if (outcome.end_sessions) {
        // All stored sessions of the user go, this connection's included, so none of their tokens
        // can resume.
        std::erase_if(tokens, [&](const auto& entry) { return entry.second == c.user; });
        save_sessions();
      }
      for (std::int64_t user : outcome.refresh) {
        json state = model.state_for(user);
        state["sounds"] = soundboard.records();
        states.emplace_back(user, std::move(state));
      }
    }
    for (const auto& [user, state] : states) to_users({user}, state);
    for (const auto& reply : outcome.replies) queue_json(c, reply);
    for (const auto& [users, note] : outcome.to_users) to_users(users, note);
    // The rooms are only candidates. The call below takes out just the people whose room or
    // membership is really gone.
    if (outcome.changed && !space_rooms.empty()) take_out_of_lost_rooms(space_rooms);
    return true;
  }

  // Whoever sits in one of `rooms` that is gone, or in a server they no
  // longer belong to, leaves the call (the client leaves on "voice" with room 0).
  void take_out_of_lost_rooms(const std::set<std::int64_t>& rooms) {
    bool moved = false;
    for (auto& c : live_main_connections()) {
      if (!rooms.count(c->voice_room)) continue;
      ServiceCallResult left;
      {
        std::lock_guard held(lock);
        const ServiceRoom* r = model.room(c->voice_room);
        // The room still exists and they still belong to its space, so their call goes on.
        if (r && model.is_member(c->user, r->space)) continue;
        left = calls.voice_changed(model, c->user, c->voice_room, 0, json::object(),
                                   [this](std::int64_t user) { return voice_room_of(user); });
      }
      c->voice_room = 0;
      share.note_voice(c->user, json{{"t", "voice"}, {"room", 0}});
      deliver(left);
      queue_json(*c, {{"t", "voice"}, {"room", 0}});
      moved = true;
    }
    // One broadcast after the loop, however many people were taken out.
    if (moved) broadcast_online();
  }

  // Roles, rights and the space's own settings (service_roles.h): the
  // answer to the sender, then a fresh "state" to everyone it touched.
  void apply_access(Conn& c, const json& message) {
    AccessOutcome outcome;
    std::map<std::int64_t, json> states;
    {
      std::lock_guard held(lock);
      outcome = apply_access_request(model, c.user, message, static_cast<std::int64_t>(std::time(nullptr)));
      if (outcome.changed) persist();
      // Keyed by user, so someone listed twice still gets one state per connection.
      for (std::int64_t user : outcome.refresh) {
        states[user] = model.state_for(user);
        states[user]["sounds"] = soundboard.records();
      }
    }
    for (const json& reply : outcome.replies) queue_json(c, reply);
    for (auto& live : live_main_connections())
      if (auto it = states.find(live->user); it != states.end()) queue_json(*live, it->second);
  }

  // Handles one text frame. Until sign-in only the sign-in requests count; afterwards the request
  // is offered to each group of handlers in turn, and the first that knows it ends the search.
  // `message` belongs to the waiting read loop, so it stays valid across the delay below.
  asio::awaitable<void> handle_text(std::shared_ptr<Conn> c, const json& message) {
    // A frame without a text "t" is ignored without an answer.
    if (!message.is_object() || !message.contains("t") || !message["t"].is_string()) co_return;
    std::string t = message["t"];
    auto text = [&](const char* key) { return text_of(message, key); };
    auto integer = [&](const char* key) { return int_of(message, key); };

    if (c->video) co_return;  // after the hello only "ping" comes, which needs no answer
    if (!c->signed_in) {
      std::int64_t uid = 0;
      std::string refusal;
      std::chrono::milliseconds delay{0};
      {
        std::lock_guard held(lock);
        delay = ready_delay;
        if (t == "video") {
          // The key must exist and belong to the user the hello names. If not, no answer is sent
          // and the connection stays signed out.
          auto it = media_keys.find(text("key"));
          if (it != media_keys.end() && it->second == integer("user")) {
            c->video = true;
            c->signed_in = true;
            c->user = it->second;
          }
          co_return;
        }
        // Sign-in requests that try a secret: throttled per account and
        // per connection, and a throttled try is not checked at all.
        const bool guess = t == "login" || t == "recover" || t == "resume";
        const std::string account = t == "resume" ? std::string() : account_key(text("login"));
        // Registering tries no existing secret and is therefore never throttled here.
        const std::int64_t wait = guess ? attempt_wait(*c, account) : 0;
        if (auth_error) {
          refusal = *auth_error;
        } else if (wait > 0) {
          refusal = too_many_attempts_text(wait);
        } else if (t == "login") {
          auto* u = model.user_by_login(text("login"));
          // An unknown login and a wrong password get the same text, so the answer does not tell
          // which of the two was wrong.
          if (u && secret_matches(u->password, text("password"))) {
            // The code is asked for only after the password was right. An empty refusal means it
            // was right or not needed.
            refusal = second_factor_refusal(*u, text("otp"), unix_now());
            if (refusal.empty()) uid = u->id;
            persist();  // a backup code may have been used up
          } else {
            refusal = "Неверный логин или пароль";
          }
        } else if (t == "register") {
          if (text("login").empty() || text("password").empty()) refusal = "Заполните логин и пароль";
          else if (utf8_length(text("login")) > 32) refusal = "Логин — не длиннее 32 символов";
          else if (utf8_length(text("name")) > service_limits::NAME_CHARS) refusal = "Укажите имя до 100 символов";
          else if (model.user_by_login(text("login"))) refusal = "Этот логин уже занят";
          else {
            // The name is optional; without one the login is shown.
            auto& u =
                model.add_user(text("login"), text("password"), text("name").empty() ? text("login") : text("name"));
            uid = u.id;
            // A new account joins the demo club (while it has room) and has no friends yet.
            for (auto& s : model.spaces)
              if (s.id == 1 && s.members.size() < service_limits::SPACE_MEMBERS) s.members.push_back(uid);
            persist();
          }
        } else if (t == "recover") {
          auto* u = model.user_by_login(text("login"));
          if (u && secret_matches(u->recovery, text("recovery")) && !text("password").empty()) {
            refusal = second_factor_refusal(*u, text("otp"), unix_now());
            if (refusal.empty()) {
              u->password = make_secret(text("password"));
              u->recovery = {};  // the key works once
              uid = u->id;
            }
            persist();
          } else {
            refusal = "Неверный ключ восстановления";
          }
        } else if (t == "resume") {
          auto it = tokens.find(session_digest(text("token")));
          if (it != tokens.end()) uid = it->second;
          else refusal = "Войдите снова";
        } else {
          // Other requests before sign-in are ignored, and the connection stays open.
          co_return;
        }
        // Tries that were not checked, because of a wait or a forced error, count neither for nor
        // against the account.
        if (guess && wait == 0 && !auth_error) {
          // Asking for the code after a right password is no wrong try.
          if (uid) attempt_succeeded(*c, account);
          else if (refusal != SECOND_FACTOR_NEEDED) attempt_failed(*c, account);
        }
      }
      if (!refusal.empty()) {
        // The connection stays open after a refusal, so the client can try again on it.
        queue_json(*c, {{"t", "error"}, {"message", refusal}});
        co_return;
      }
      if (delay.count() > 0) {
        asio::steady_timer timer(ioc);
        timer.expires_after(delay);
        error_code ignored;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        // The client may have gone during the delay, and a session should not be made for it then.
        if (c->closed) co_return;
      }
      {
        std::lock_guard held(lock);
        // Noted before sign_in() announces the person; otherwise someone who signs in as invisible
        // would be shown online for a moment.
        note_sign_in_mode(presence, uid, message);
      }
      sign_in(*c, uid);
      co_return;
    }

    const std::int64_t uid = c->user;
    const std::int64_t room = integer("room");
    if (is_access_request(t)) {
      apply_access(*c, message);
      co_return;
    }
    if (CommunityOutcome outcome; answer_community(uid, message, outcome)) {
      deliver_community(*c, outcome);
      co_return;
    }
    {
      bool presence_changed;
      {
        std::lock_guard held(lock);
        presence_changed = handle_presence_request(presence, uid, message);
      }
      if (presence_changed) {
        broadcast_online();
        co_return;
      }
    }
    if (take_account_request(*c, message)) co_return;
    if (t == "ping") {
      queue_json(*c, {{"t", "pong"}});
    } else if (t == "logout") {
      {
        std::lock_guard held(lock);
        // Only this device's session ends; the user's other tokens stay valid.
        tokens.erase(session_digest(c->token));
        save_sessions();
      }
      // The read loop then fails and does the rest: it drops the person from the online list if no
      // other device is left.
      c->close();
    } else if (is_message_request(t)) {
      MessageOutcome outcome;
      {
        std::lock_guard held(lock);
        outcome = handle_message_request(model, uid, message, unix_now());
        if (outcome.changed) persist();
      }
      for (const json& reply : outcome.to_sender) queue_json(*c, reply);
      for (const auto& [audience, note] : outcome.to_users) to_users(audience, note);
    } else if (t == "art") {
      auto it = message.find("keys");
      if (it != message.end() && it->is_array())
        for (const auto& key : *it)
          if (key.is_string()) {
            // Each text key gets an answer of its own, with the tiny picture standing in for an
            // unknown one, so the client does not wait for a key in vain.
            std::string data = TINY_PNG_BASE64;
            {
              std::lock_guard held(lock);
              // The picture belongs to the model, so it is copied while the lock is held.
              if (const std::string* picture = model.pictures.find(key.get<std::string>())) data = *picture;
            }
            queue_json(*c, {{"t", "art"}, {"key", key}, {"data", data}});
          }
    } else if (t == "voice") {
      bool allowed;
      {
        std::lock_guard held(lock);
        const auto* r = model.room(room);
        // Room 0 means leaving and is always allowed. Joining needs an existing voice room and the
        // right to connect to it.
        allowed = room == 0 || (r && r->voice && (room_rights(model, uid, room, unix_now()) & service_rights::CONNECT));
      }
      if (allowed) {
        const std::int64_t before = c->voice_room;
        // Changed before the shares and the calls hear of it, because the callback given to the
        // calls reads the room from here. The old one is kept in `before`.
        c->voice_room = room;
        const ShareRelay::Delivery viewers = share.note_voice(uid, message);
        ServiceCallResult result;
        json answer{{"t", "voice"}, {"room", room}};
        {
          std::lock_guard held(lock);
          result = calls.voice_changed(model, uid, before, room, message,
                                       [this](std::int64_t user) { return voice_room_of(user); });
          answer["perms"] = calls.voice_perms(model, uid, room);
          answer["server_deaf"] = room != 0 && server_deaf(uid, room);
        }
        // The caller's answer goes first, then those whose call ended are taken out, and then the
        // messages to others are sent.
        queue_json(*c, answer);
        for (std::int64_t other : result.hung_up) take_out_of_voice(other);
        deliver(result);
        deliver(viewers);
      } else {
        queue_json(*c, {{"t", "error"}, {"message", "Нет доступа к каналу"}});
      }
    } else if (t == "sound_play" || t == "sound_add" || t == "sound_drop") {
      handle_sound_request(*c, t, message);
    } else if (t == "watch" || t == "cameras") {
      deliver(share.handle(uid, t, message));
    } else if (t == "dm") {
      std::int64_t other = integer("user"), space = 0;
      {
        std::lock_guard held(lock);
        for (const auto& s : model.spaces)
          if (s.conversation && model.is_member(uid, s.id) && model.is_member(other, s.id)) space = s.id;
      }
      if (space) queue_json(*c, {{"t", "open"}, {"space", space}});
    } else {
      // What no branch above knows is offered to the calls last.
      ServiceCallResult result;
      {
        std::lock_guard held(lock);
        result = calls.handle(model, uid, message, static_cast<std::int64_t>(std::time(nullptr)),
                              [this](std::int64_t user) { return voice_room_of(user); });
        // Kept for the tests that ask, like the record, and never without bound.
        if (!result.handled && received.on() && unhandled.size() < 1000) unhandled.push_back(t);
      }
      deliver(result);
    }
  }

  // Every connection of `user` leaves its voice room; its share and camera
  // flags go with it.
  void take_out_of_voice(std::int64_t user) {
    // Sets the room aside on all of the user's devices before the shares are told, so the messages
    // that follow find them outside the call.
    for (auto& conn : live_main_connections())
      if (conn->user == user) conn->voice_room = 0;
    deliver(share.note_voice(user, json{{"room", 0}}));
  }

  void deliver(const ServiceCallResult& result) {
    for (const auto& delivery : result.out) to_users(delivery.to, delivery.message);
    if (result.presence_changed) broadcast_online();
  }
};

// ---------------- Public face ----------------

LoopbackService::LoopbackService(ServiceOptions options) : impl_(std::make_shared<Impl>()) {
  // The options must be in place first: start() reads the folder, the port and the limits from
  // them.
  impl_->options = std::move(options);
  impl_->start();
}
// Waits for the I/O thread to end, so nothing posted to it runs after the object is gone.
LoopbackService::~LoopbackService() { impl_->stop(); }

std::uint16_t LoopbackService::port() const { return impl_->port; }
std::string LoopbackService::base_url() const { return "https://localhost:" + std::to_string(impl_->port) + "/ks"; }
std::filesystem::path LoopbackService::ca_file() const { return impl_->state_dir / "ca.pem"; }

std::vector<ReceivedFrame> LoopbackService::received() const {
  std::lock_guard held(impl_->lock);
  return impl_->received.items();
}
// The recorded JSON requests of one type, in the order they are kept; an empty type gives them
// all. Binary frames and text that was no JSON object are left out.
std::vector<json> LoopbackService::requests(std::string_view type) const {
  std::lock_guard held(impl_->lock);
  std::vector<json> out;
  impl_->received.for_each([&](const ReceivedFrame& f) {
    if (f.binary || !f.json.is_object()) return;
    auto it = f.json.find("t");
    if (type.empty() || (it != f.json.end() && it->is_string() && it->get<std::string>() == type))
      out.push_back(f.json);
  });
  return out;
}
// Waits until the condition holds or the time is up. The condition runs without `lock`, because
// conditions usually call this class's readers, which take it themselves.
bool LoopbackService::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    std::unique_lock held(impl_->lock);
    // Wakes on a signal or after 20 ms at the latest, whichever comes first, since the state may
    // have changed between the check and the wait.
    if (impl_->changed.wait_until(
            held, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline) {
      held.unlock();
      // One last look, for a change that came just as the time ran out.
      return condition();
    }
  }
  return true;
}
bool LoopbackService::wait_for_requests(std::string_view type, std::size_t count,
                                        std::chrono::milliseconds timeout) const {
  // Counts what the record holds in all, including requests from before the call. Use
  // clear_received() first to wait for new ones.
  return wait_until([&] { return requests(type).size() >= count; }, timeout);
}
std::vector<std::string> LoopbackService::unhandled_requests() const {
  std::lock_guard held(impl_->lock);
  return impl_->unhandled;
}
void LoopbackService::clear_received() {
  std::lock_guard held(impl_->lock);
  // Empties the record of frames and the HTTP log. The count of connections, their times and the
  // unhandled types remain.
  impl_->received.clear();
  impl_->http_log.clear();
}
int LoopbackService::connections_accepted() const {
  std::lock_guard held(impl_->lock);
  return impl_->accepted;
}
// Counted on the I/O thread, which owns the connections, while the caller waits. Calling it from
// that thread would wait for itself forever.
int LoopbackService::open_sessions() const {
  std::promise<int> result;
  auto future = result.get_future();
  asio::post(impl_->ioc,
             [this, &result] { result.set_value(static_cast<int>(impl_->live_main_connections().size())); });
  return future.get();
}
std::vector<std::chrono::steady_clock::time_point> LoopbackService::accept_times() const {
  std::lock_guard held(impl_->lock);
  return impl_->accept_times;
}
std::vector<std::string> LoopbackService::http_requests() const {
  std::lock_guard held(impl_->lock);
  return impl_->http_log;
}

void LoopbackService::refuse_next_connections(int count) {
  std::lock_guard held(impl_->lock);
  // Replaces the number still left from an earlier call; it does not add to it.
  impl_->refuse = count;
}
void LoopbackService::set_silent(bool silent) {
  std::lock_guard held(impl_->lock);
  impl_->silent = silent;
}
void LoopbackService::set_ready_delay(std::chrono::milliseconds delay) {
  std::lock_guard held(impl_->lock);
  impl_->ready_delay = delay;
}
void LoopbackService::set_ready_without_token(bool on) {
  std::lock_guard held(impl_->lock);
  impl_->ready_without_token = on;
}
void LoopbackService::set_next_token(std::string token) {
  std::lock_guard held(impl_->lock);
  impl_->next_token = std::move(token);
}
void LoopbackService::set_auth_error(std::optional<std::string> message) {
  std::lock_guard held(impl_->lock);
  impl_->auth_error = std::move(message);
}
void LoopbackService::set_http_error(int status) {
  std::lock_guard held(impl_->lock);
  // 0 returns to normal answers.
  impl_->http_error = status;
}
void LoopbackService::set_http_stall(bool stall) {
  std::lock_guard held(impl_->lock);
  impl_->http_stall = stall;
}
// Returns once the connections are closed. The acceptor stays open, so clients can reconnect right
// away.
void LoopbackService::drop_connections() {
  std::promise<void> done;
  asio::post(impl_->ioc, [this, &done] {
    impl_->close_all();
    done.set_value();
  });
  done.get_future().wait();
}

// Sends the text as it is, valid JSON or not, to the user's main connections, or to everyone's for
// user 0. It returns before the text is sent; later calls keep their order because the I/O thread
// takes them in turn.
void LoopbackService::send_text(std::int64_t user, std::string raw) {
  asio::post(impl_->ioc, [impl = impl_.get(), user, raw = std::move(raw)] {
    for (auto& c : impl->live_main_connections())
      if (user == 0 || c->user == user) impl->queue(*c, false, raw);
  });
}
void LoopbackService::send_json(std::int64_t user, const json& message) { send_text(user, dump(message)); }
// Goes over the main connections, without the sender's id that relay_media() would add: the bytes
// must already be as a receiver expects them.
void LoopbackService::send_binary(std::int64_t user, std::vector<std::uint8_t> bytes) {
  asio::post(impl_->ioc, [impl = impl_.get(), user, data = std::string(bytes.begin(), bytes.end())] {
    for (auto& c : impl->live_main_connections())
      if (user == 0 || c->user == user) impl->queue(*c, true, data);
  });
}
// Makes a session without a sign-in, ready for a "resume" request. An unknown login gives an empty
// text.
std::string LoopbackService::issue_token(const std::string& login) {
  std::lock_guard held(impl_->lock);
  const auto* u = impl_->model.user_by_login(login);
  if (!u) return {};
  std::string token = random_text(48);
  impl_->tokens[session_digest(token)] = u->id;
  impl_->save_sessions();
  return token;
}

std::int64_t LoopbackService::user_id(const std::string& login) const {
  std::lock_guard held(impl_->lock);
  const auto* u = impl_->model.user_by_login(login);
  return u ? u->id : 0;
}
// Runs the change behind `lock`, so it must not call other members of this class that take the
// lock: it would wait for itself.
void LoopbackService::with_model(const std::function<void(ServiceModel&)>& change) {
  std::lock_guard held(impl_->lock);
  change(impl_->model);
  // The change may touch any message: all are written again.
  for (const auto& m : impl_->model.messages) impl_->model.mark_message(m.id);
  impl_->persist();
}
std::optional<std::string> LoopbackService::stored_media(const std::string& id) const {
  std::lock_guard held(impl_->lock);
  return impl_->stored_upload(id);
}
std::string LoopbackService::store_media(std::string bytes) {
  std::lock_guard held(impl_->lock);
  std::string id = random_text(40);
  // As with an upload over HTTP, the file comes before the entry. An empty id tells the caller
  // that nothing was stored.
  if (!save_upload(impl_->state_dir, id, bytes)) return {};
  impl_->model.uploads[id] = {"", static_cast<std::int64_t>(bytes.size())};
  impl_->persist();
  return id;
}

std::vector<RelayedVideo> LoopbackService::relayed_video() const { return impl_->share.relayed(); }
