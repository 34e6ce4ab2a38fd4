/*
 * Opens a client WebSocket over TLS and wraps it in a connection object. The opening coroutine
 * parses the URL, then looks up the host, connects, does the TLS handshake and last the WebSocket
 * upgrade; failure of any of these yields a null pointer. A watchdog and the stream's own timer
 * bound these steps together, and both are out of the way once the connection is handed over. The
 * TLS context and the stream live in one shared allocation, which the returned pointer keeps
 * alive.
 */
#include "net/websocket.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <optional>

#include "net/tls_trust.h"
#include "platform/child_process.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {
// 1 << 20 is 1,048,576 bytes (1 MiB). A read buffer that has grown past this is given back after
// the message; a smaller one is kept, so ordinary messages need no new allocation.
constexpr std::size_t KEPT_READ_BUFFER_BYTES = 1 << 20;

struct WsUrl {
  std::string host, port, target;
};

std::optional<WsUrl> parse_wss_url(const std::string& url) {
  constexpr std::string_view scheme = "wss://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  std::string rest = url.substr(scheme.size());
  auto slash = rest.find('/');
  // Without a slash the position is npos, and substr then takes the whole rest as the authority.
  std::string authority = rest.substr(0, slash);
  WsUrl out;
  out.target = slash == std::string::npos ? "/" : rest.substr(slash);
  out.port = "443";
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    out.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':') out.port = authority.substr(close + 2);
  } else {
    auto colon = authority.rfind(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string::npos) out.port = authority.substr(colon + 1);
  }
  if (out.host.empty() || out.port.empty()) return std::nullopt;
  return out;
}

class BeastConnection final : public WebSocketConnection {
 public:
  BeastConnection(asio::any_io_executor ex, ssl::context& tls) : ws_(ex, tls) {}

  // The text is taken by value so that the coroutine frame owns the bytes until the write ends.
  // Beast allows one write at a time on a stream, so await this before starting another, text or
  // binary. Errors come back as false, not as exceptions.
  asio::awaitable<bool> write_text(std::string text) override {
    error_code ec;
    ws_.text(true);
    co_await ws_.async_write(asio::buffer(text), asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }
  asio::awaitable<bool> write_binary(std::vector<std::uint8_t> bytes) override {
    error_code ec;
    ws_.binary(true);
    co_await ws_.async_write(asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }
  // On an error, a close by the peer included, the message goes back just as it was constructed,
  // with neither kind nor data filled in.
  asio::awaitable<WebSocketMessage> read() override {
    error_code ec;
    // async_read appends to the buffer, so the previous message has to go first.
    buffer_.clear();
    co_await ws_.async_read(buffer_, asio::redirect_error(asio::use_awaitable, ec));
    WebSocketMessage msg;
    if (ec) co_return msg;
    msg.kind = ws_.got_binary() ? WebSocketMessage::Kind::binary : WebSocketMessage::Kind::text;
    msg.data = beast::buffers_to_string(buffer_.data());
    // One large message must not keep its room for the rest of the connection.
    if (buffer_.capacity() > KEPT_READ_BUFFER_BYTES) {
      buffer_.clear();
      buffer_.shrink_to_fit();
    }
    co_return msg;
  }
  // Beast calls this from within a running read, so the observer hears of pings, pongs and closes
  // only while somebody is reading.
  void on_control_frame(std::function<void()> observer) override {
    ws_.control_callback([observer = std::move(observer)](websocket::frame_type, beast::string_view) {
      if (observer) observer();
    });
  }
  // Ends the connection at the TCP level with no closing handshake; operations still waiting on
  // the socket finish with an error.
  void drop() override {
    error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

  websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws_;
  beast::flat_buffer buffer_;
};

// Owns the TLS context for as long as the connection lives.
struct OwnedConnection {
  ssl::context tls{ssl::context::tls_client};
  // Declared after the context so that it is destroyed before it, and optional because the context
  // must be set up before the stream is built.
  std::optional<BeastConnection> conn;
};
}  // namespace

asio::awaitable<std::shared_ptr<WebSocketConnection>> open_websocket(std::string url, std::string extra_ca_file,
                                                                     std::chrono::milliseconds deadline,
                                                                     std::size_t max_message_bytes) {
  auto parsed = parse_wss_url(url);
  if (!parsed) co_return nullptr;
  auto ex = co_await asio::this_coro::executor;

  auto owned = std::make_shared<OwnedConnection>();
  error_code ec;
  owned->tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  owned->tls.set_verify_mode(ssl::verify_peer);
  owned->tls.set_default_verify_paths(ec);
  trust_system_roots(owned->tls.native_handle());
  if (!extra_ca_file.empty() && std::filesystem::exists(extra_ca_file)) owned->tls.load_verify_file(extra_ca_file, ec);
  // OpenSSL copies the options and verify mode from the context when the stream's SSL object is
  // made, so they have to be set above this line.
  owned->conn.emplace(ex, owned->tls);
  auto& ws = owned->conn->ws_;
  auto& stream = beast::get_lowest_layer(ws);
  ws.read_message_max(max_message_bytes);

  // The deadline covers the name lookup too, which the stream's timer does not.
  // The watchdog's state is shared so a late expiry never touches a finished frame.
  struct Attempt {
    explicit Attempt(asio::any_io_executor ex) : resolver(ex), watchdog(ex) {}
    tcp::resolver resolver;
    asio::steady_timer watchdog;
    bool expired = false;
  };
  auto attempt = std::make_shared<Attempt>(ex);
  attempt->watchdog.expires_after(deadline);
  // Holds the connection weakly, so a waiting timer does not keep an abandoned one alive. The flag
  // is needed besides the error code: a step may already have succeeded when the time runs out,
  // which is why each step checks both.
  attempt->watchdog.async_wait([attempt, weak = std::weak_ptr<OwnedConnection>(owned)](error_code wait_ec) {
    if (wait_ec) return;
    attempt->expired = true;
    attempt->resolver.cancel();
    if (auto alive = weak.lock()) alive->conn->drop();
  });
  // Runs on every way out. The waiting handler owns the attempt, which owns the timer; cancelling
  // ends the wait and so breaks that circle.
  struct CancelOnExit {
    std::shared_ptr<Attempt> a;
    ~CancelOnExit() { a->watchdog.cancel(); }
  } cancel_on_exit{attempt};
  auto& resolver = attempt->resolver;
  const bool& expired = attempt->expired;
  stream.expires_after(deadline);

  auto results =
      co_await resolver.async_resolve(parsed->host, parsed->port, asio::redirect_error(asio::use_awaitable, ec));
  if (ec || expired) co_return nullptr;
  co_await stream.async_connect(results, asio::redirect_error(asio::use_awaitable, ec));
  if (ec || expired) co_return nullptr;
  stream.socket().set_option(tcp::no_delay(true), ec);
  // Programs we start (the browser, the file dialog) must not hold the connection.
  set_close_on_exec(stream.socket().native_handle());

  SSL* native = ws.next_layer().native_handle();
  X509_VERIFY_PARAM* param = SSL_get0_param(native);
  // Parsing the host as an address only decides how the certificate is checked. A literal is
  // matched against the certificate's IP entries and sends no server name, since that extension
  // carries DNS names only.
  error_code addr_ec;
  asio::ip::make_address(parsed->host, addr_ec);
  if (!addr_ec) {
    X509_VERIFY_PARAM_set1_ip_asc(param, parsed->host.c_str());
  } else {
    // Refuses patterns such as "www*.example.org"; a whole-label "*.example.org" still matches.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, parsed->host.c_str(), 0);
    SSL_set_tlsext_host_name(native, parsed->host.c_str());
  }
  // The name or address to check must be set before this, because the certificate is verified
  // during the handshake.
  co_await ws.next_layer().async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec || expired) co_return nullptr;

  std::string host_header = parsed->host + (parsed->port == "443" ? "" : ":" + parsed->port);
  co_await ws.async_handshake(host_header, parsed->target, asio::redirect_error(asio::use_awaitable, ec));
  if (ec || expired) co_return nullptr;
  // Otherwise the opening deadline would later cut off a healthy connection.
  stream.expires_never();
  // Aliasing pointer: the connection keeps its TLS context alive.
  co_return std::shared_ptr<WebSocketConnection>(owned, &*owned->conn);
}
