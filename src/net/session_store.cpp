#include "net/session_store.h"

#include <vector>

#include "platform/app_data.h"
#include "platform/local_files.h"
#include "platform/secret_store.h"

#ifndef KESTRUNE_SERVICE_HOST
#define KESTRUNE_SERVICE_HOST "localhost:47601"
#endif
#ifndef KESTRUNE_EXTRA_CA
#define KESTRUNE_EXTRA_CA ""
#endif

namespace {
bool valid_utf8(const std::vector<std::uint8_t>& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint8_t c = s[i];
    std::size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
    if (n == 4 || s.size() - i <= n) return n == 0;
    std::uint32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    static constexpr std::uint32_t min_for[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min_for[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}
}  // namespace

std::filesystem::path session_file_path(const std::filesystem::path& app_data) { return app_data / "session.bin"; }

std::string read_session_token(const std::filesystem::path& file) {
  LocalRead read = read_small_file(file, SESSION_FILE_MAX_BYTES);
  if (read.status != LocalReadStatus::read) return {};
  std::vector<std::uint8_t> blob(read.bytes.begin(), read.bytes.end());
  auto plain = unprotect_secret(blob);
  if (!plain || plain->empty() || plain->size() > SESSION_TOKEN_MAX_BYTES || !valid_utf8(*plain)) return {};
  return std::string(plain->begin(), plain->end());
}

void write_session_token(const std::filesystem::path& file, const std::string& token) {
  if (token.empty() || token.size() > SESSION_TOKEN_MAX_BYTES) return;
  auto blob = protect_secret(std::span(reinterpret_cast<const std::uint8_t*>(token.data()), token.size()));
  if (!blob) return;
  write_file_atomically(file, std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()));
}

void delete_session_token(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

std::string default_server_url() { return std::string("https://") + KESTRUNE_SERVICE_HOST + "/ks"; }

std::string default_extra_ca_file() { return KESTRUNE_EXTRA_CA; }

std::string websocket_url(const std::string& base_url) {
  std::string url = base_url;
  if (auto at = url.find("http"); at != std::string::npos) url.replace(at, 4, "ws");
  return url + "/connect";
}

std::string service_host_name(const std::string& base_url) {
  std::string_view rest = base_url;
  if (auto at = rest.find("://"); at != std::string_view::npos) rest.remove_prefix(at + 3);
  rest = rest.substr(0, rest.find('/'));
  if (!rest.empty() && rest.front() == '[') return std::string(rest.substr(1, rest.find(']') - 1));
  return std::string(rest.substr(0, rest.find(':')));
}
