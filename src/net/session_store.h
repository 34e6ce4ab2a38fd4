// The session token kept between runs in `session.bin`, protected for the
// current user, and the one base URL every service address comes from.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The largest token that is stored; the protected blob is larger than this.
constexpr std::size_t SESSION_TOKEN_MAX_BYTES = 16384;
// The protected form of the largest token fits in this with room to spare.
constexpr std::size_t SESSION_FILE_MAX_BYTES = SESSION_TOKEN_MAX_BYTES + 1024;

std::filesystem::path session_file_path(const std::filesystem::path& app_data);

// Empty when the file is missing, empty, damaged, foreign or not UTF-8; the
// file is never changed here.
std::string read_session_token(const std::filesystem::path& file);
// Does nothing for an empty token or one above the cap: the old file stays.
void write_session_token(const std::filesystem::path& file, const std::string& token);
void delete_session_token(const std::filesystem::path& file);

// "https://<host>/ks", the host being a build setting; a test build takes a
// valid host from its test variable instead.
std::string default_server_url();
// The extra CA file the build trusts besides the system roots (may be empty);
// a test build takes the file named by its test variable instead.
std::string default_extra_ca_file();

// "https://<host>/ks" when `host` is "name[:port]" or "[v6]:port" with a port
// of 1..65535 and nothing else in it (no path, user or query); else empty.
std::string service_url_for_host(std::string_view host);

// "https://h/ks" -> "wss://h/ks/connect": the first "http" becomes "ws".
std::string websocket_url(const std::string& base_url);
// The host name of a base URL, without scheme, port or path.
std::string service_host_name(const std::string& base_url);
