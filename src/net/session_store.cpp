/*
 * Keeps the session token on disk in protected form and derives the service's addresses from one
 * host setting. A stored token passes through protection before it is written, and through
 * unprotection and checks when read back; any failure there yields an empty string, which the
 * session takes as signed out. The address helpers are pure string work: a host becomes a base
 * URL, and the WebSocket address and the displayed host name are cut from that URL.
 */
#include "net/session_store.h"

#include <cctype>
#include <vector>

#include "base/utf8.h"
#include "platform/app_data.h"
#include "platform/local_files.h"
#include "platform/secret_store.h"
#include "platform/test_hooks.h"

#ifndef KESTRUNE_SERVICE_HOST
// Host and optional port only: default_server_url adds the scheme and path, and does not validate
// this value.
#define KESTRUNE_SERVICE_HOST "localhost:47601"
#endif
#ifndef KESTRUNE_EXTRA_CA
#define KESTRUNE_EXTRA_CA ""
#endif

namespace {
// The view borrows the vector's memory, so the vector must outlive it.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace

std::filesystem::path session_file_path(const std::filesystem::path& app_data) { return app_data / "session.bin"; }

std::string read_session_token(const std::filesystem::path& file) {
  LocalRead read = read_small_file(file, SESSION_FILE_MAX_BYTES);
  if (read.status != LocalReadStatus::read) return {};
  std::vector<std::uint8_t> blob(read.bytes.begin(), read.bytes.end());
  auto plain = unprotect_secret(blob);
  // The token goes into the JSON resume request, so bytes that are not UTF-8 are refused here.
  if (!plain || plain->empty() || plain->size() > SESSION_TOKEN_MAX_BYTES || !utf8_is_valid(as_text(*plain))) return {};
  return std::string(plain->begin(), plain->end());
}

void write_session_token(const std::filesystem::path& file, const std::string& token) {
  if (token.empty() || token.size() > SESSION_TOKEN_MAX_BYTES) return;
  auto blob = protect_secret(std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size()));
  if (!blob) return;
  write_file_atomically(file, std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()));
}

void delete_session_token(const std::filesystem::path& file) {
  // With an error code the removal does not throw, so a missing file cannot break off a sign-out.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

std::string service_url_for_host(std::string_view host) {
  constexpr std::size_t HOST_MAX_BYTES = 261;  // a 253-byte name, ':' and a port
  if (host.empty() || host.size() > HOST_MAX_BYTES) return {};
  std::string_view name = host, port;
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    // "[]" has its bracket at index 1 and is refused as an empty address.
    if (close == std::string_view::npos || close < 2) return {};
    for (char c : host.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return {};
    name = host.substr(0, close + 1);
    std::string_view rest = host.substr(close + 1);
    // The port is optional: "[::1]" passes, "[::1]:" and "[::1]x" do not.
    if (!rest.empty()) {
      if (rest.front() != ':') return {};
      port = rest.substr(1);
      if (port.empty()) return {};
    }
  } else {
    // Splitting at the first colon leaves any second one in the port, where the digit check
    // refuses it: "a:1:2" gives port "1:2".
    if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
      if (port.empty()) return {};
    }
    if (name.empty() || name.front() == '.' || name.front() == '-') return {};
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return {};
  }
  if (!port.empty()) {
    // Five digits reach 99999 at most, so the sum below cannot overflow.
    if (port.size() > 5) return {};
    unsigned value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return {};
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return {};
  }
  return "https://" + std::string(host) + "/ks";
}

std::string default_server_url() {
  // An empty or malformed override falls through to the build's host.
  if (std::string moved = service_url_for_host(test_hook_value(TEST_SERVICE_HOST_VARIABLE)); !moved.empty())
    return moved;
  return std::string("https://") + KESTRUNE_SERVICE_HOST + "/ks";
}

std::string default_extra_ca_file() {
  if (std::string moved = test_hook_value(TEST_SERVICE_CA_VARIABLE); !moved.empty()) return moved;
  return KESTRUNE_EXTRA_CA;
}

std::string websocket_url(const std::string& base_url) {
  std::string url = base_url;
  // Replacing just four characters keeps the "s" of "https", so TLS carries over to "wss".
  if (auto at = url.find("http"); at != std::string::npos) url.replace(at, 4, "ws");
  return url + "/connect";
}

std::string service_host_name(const std::string& base_url) {
  std::string_view rest = base_url;
  if (auto at = rest.find("://"); at != std::string_view::npos) rest.remove_prefix(at + 3);
  rest = rest.substr(0, rest.find('/'));
  // Brackets are handled before the colon cut, which would split the address itself: in
  // "[::1]:443" the bracket is at 4, so three characters, "::1", remain.
  if (!rest.empty() && rest.front() == '[') return std::string(rest.substr(1, rest.find(']') - 1));
  return std::string(rest.substr(0, rest.find(':')));
}
