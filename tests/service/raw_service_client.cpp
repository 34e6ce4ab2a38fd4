/*
 * Drives a TLS WebSocket connection to a loopback port by hand: connecting and writing block,
 * while reads are asynchronous operations run on the io_context for a limited time. The `gone`
 * flag ties the methods together. A failed write, a failed read or a read that ran out of time
 * sets it, and from then on sends return false and reads return nothing. next_type filters what
 * next_json yields and next_json filters what Impl::read yields, so frames passed over on the way
 * are dropped.
 */
#include "raw_service_client.h"

#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Members are destroyed in reverse order, so the stream goes before the io_context and the TLS
// context it was built on.
struct RawServiceClient::Impl {
  asio::io_context ioc;
  ssl::context tls{ssl::context::tls_client};
  std::optional<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> ws;
  bool gone = false;

  // Runs one asynchronous read until it ends or the time is up; a time-out
  // leaves the connection open for the next read.
  std::optional<std::string> read(std::chrono::milliseconds timeout) {
    if (gone) return std::nullopt;
    beast::flat_buffer buffer;
    std::optional<boost::system::error_code> result;
    ws->async_read(buffer, [&](boost::system::error_code ec, std::size_t) { result = ec; });
    // A context that ran out of work stays stopped, and run_for would return at once without this
    // restart.
    ioc.restart();
    ioc.run_for(timeout);
    if (!result) {
      // No frame in time: stop waiting (this ends the stream), as a test
      // that waits in vain has its answer.
      beast::get_lowest_layer(*ws).close();
      // Closing cancels the pending read. Its handler refers to the local `buffer` and `result`,
      // so it has to run before this function returns.
      ioc.restart();
      ioc.run();
      gone = true;
      return std::nullopt;
    }
    if (*result) {
      gone = true;
      return std::nullopt;
    }
    return beast::buffers_to_string(buffer.data());
  }
};

RawServiceClient::RawServiceClient(std::uint16_t port, const std::filesystem::path& ca_file)
    : impl_(std::make_unique<Impl>()) {
  impl_->tls.load_verify_file(ca_file.string());
  impl_->tls.set_verify_mode(ssl::verify_peer);
  // The SSL object takes its verify mode from the context when it is made, so the stream is
  // emplaced after the context is set up.
  impl_->ws.emplace(impl_->ioc, impl_->tls);
  auto& ws = *impl_->ws;
  tcp::resolver resolver(impl_->ioc);
  beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  // The socket connects to an address, but the certificate is checked against the name
  // "localhost"; both calls must precede the TLS handshake.
  SSL_set_tlsext_host_name(ws.next_layer().native_handle(), "localhost");
  ws.next_layer().set_verify_callback(ssl::host_name_verification("localhost"));
  ws.next_layer().handshake(ssl::stream_base::client);
  ws.read_message_max(64u << 20);
  ws.handshake("localhost", "/ks/connect");
}

RawServiceClient::~RawServiceClient() {
  if (!impl_->gone) {
    boost::system::error_code ignored;
    beast::get_lowest_layer(*impl_->ws).socket().close(ignored);
  }
}

bool RawServiceClient::send_text(const std::string& text) {
  if (impl_->gone) return false;
  boost::system::error_code ec;
  // The message kind stays set on the stream, so each send sets its own before writing.
  impl_->ws->text(true);
  impl_->ws->write(asio::buffer(text), ec);
  if (ec) impl_->gone = true;
  return !ec;
}
bool RawServiceClient::send_json(const nlohmann::json& message) { return send_text(message.dump()); }
bool RawServiceClient::send_binary(const std::string& bytes) {
  if (impl_->gone) return false;
  boost::system::error_code ec;
  impl_->ws->binary(true);
  impl_->ws->write(asio::buffer(bytes), ec);
  if (ec) impl_->gone = true;
  return !ec;
}

std::optional<nlohmann::json> RawServiceClient::next_json(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The deadline is fixed once, so skipped frames use up the same time: with 5000 ms, a binary
    // frame after 1200 ms leaves 3800 ms for the next read.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto frame = impl_->read(left);
    if (!frame) return std::nullopt;
    if (!impl_->ws->got_text()) continue;
    // With exceptions turned off, text that is not JSON gives a discarded value and the loop goes
    // on to the next frame.
    auto parsed = nlohmann::json::parse(*frame, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  return std::nullopt;
}

std::optional<nlohmann::json> RawServiceClient::next_type(const std::string& type, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto message = next_json(left);
    if (!message) return std::nullopt;
    if (message->is_object() && message->value("t", "") == type) return message;
  }
  return std::nullopt;
}

// Frames that still arrive are read and discarded, and a read that ends in an error counts as the
// end. Returns true at once if `gone` was set before the call.
bool RawServiceClient::closed_by_service(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!impl_->gone && std::chrono::steady_clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    std::optional<boost::system::error_code> result;
    beast::flat_buffer buffer;
    impl_->ws->async_read(buffer, [&](boost::system::error_code ec, std::size_t) { result = ec; });
    impl_->ioc.restart();
    impl_->ioc.run_for(left);
    if (!result) {
      beast::get_lowest_layer(*impl_->ws).close();
      impl_->ioc.restart();
      impl_->ioc.run();
      impl_->gone = true;
      return false;  // still open when the time ran out
    }
    if (*result) return impl_->gone = true;
  }
  return impl_->gone;
}
