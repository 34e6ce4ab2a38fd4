// A WebSocket over TLS, as the session needs it. The Beast implementation
// lives in one file behind this interface because Beast is slow to compile;
// nothing else includes Beast.
//
// The peer's certificate chain is verified against the system roots plus an
// optional extra CA file, and its name against the host of the URL; a
// certificate that fails either check fails the connection.
#pragma once

#include <utility>  // before awaitable.hpp with g++ 12 and Boost 1.74

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

struct WebSocketMessage {
  enum class Kind { ended, text, binary };
  Kind kind = Kind::ended;  // ended: the stream ended, a read failed or a close frame came
  std::string data;
};

class WebSocketConnection {
 public:
  virtual ~WebSocketConnection() = default;
  // One message each; false when the write failed. One write at a time.
  virtual boost::asio::awaitable<bool> write_text(std::string text) = 0;
  virtual boost::asio::awaitable<bool> write_binary(std::vector<std::uint8_t> bytes) = 0;
  // The next text or binary message; ping and pong frames are answered and
  // reported to the control observer instead.
  virtual boost::asio::awaitable<WebSocketMessage> read() = 0;
  virtual void on_control_frame(std::function<void()> observer) = 0;
  // Closes the TCP connection at once, without a close frame; pending reads
  // and writes then fail.
  virtual void drop() = 0;
};

// Opens "wss://host[:port]/path" with `deadline` covering name lookup, TCP,
// TLS and the upgrade. Null on any failure. TCP_NODELAY is set. A received
// message longer than `max_message_bytes` fails the read (and so ends the
// connection) as soon as its frame header announces it, before it is buffered.
boost::asio::awaitable<std::shared_ptr<WebSocketConnection>> open_websocket(std::string url, std::string extra_ca_file,
                                                                            std::chrono::milliseconds deadline,
                                                                            std::size_t max_message_bytes);
