// One HTTP/1.1 request over TLS with libcurl, bodies streamed both ways.
// Blocking: media jobs run it on their own pool threads. Redirects are not
// followed, proxies come from the environment (https_proxy, no_proxy), and
// the peer is verified against the system roots plus an optional extra CA.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct HttpRequest {
  bool post = false;
  std::string url;
  std::vector<std::string> headers;  // "Name: value", in order
  std::string extra_ca_file;
  // Upload body: exactly `body_size` bytes produced by `read_body`, which
  // fills the buffer and returns how many bytes it wrote (0: failure).
  std::uint64_t body_size = 0;
  std::function<std::size_t(std::uint8_t* buffer, std::size_t capacity)> read_body;
  // Answer body, piece by piece, once the status is known to be 2xx; false
  // stops the transfer (the callback keeps its own reason).
  std::function<bool(std::span<const std::uint8_t> piece)> on_body;
  // Polled while the request runs; true abandons it.
  std::function<bool()> should_stop;
  long connect_timeout_s = 10;
  long total_timeout_s = 1800;
  // A transfer that moves fewer than `low_speed_bytes` a second for
  // `low_speed_time_s` seconds in a row fails: a stalled peer must not hold a
  // job slot until the total time-out.
  long low_speed_bytes = 1;
  long low_speed_time_s = 30;
};

struct HttpResult {
  // unreadable_body: the request's own body could not be read.
  enum class Kind { ok, status, stopped, failed, unreadable_body } kind = Kind::failed;
  long status = 0;
  std::string error;  // what went wrong for `status` and `failed`
};

// ok only for a 2xx answer whose body was taken whole; any other status
// (3xx included) is `status`, and its body is never passed to `on_body`.
HttpResult perform_http(const HttpRequest& request);

// The client's text for a failed status, e.g. "HTTP 500".
std::string http_status_error(long status);
