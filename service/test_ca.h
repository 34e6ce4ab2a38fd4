// A test certificate authority and a server certificate it signs, made with
// OpenSSL when the service starts. The CA is kept in the state folder and
// reused, so a client that trusts its PEM keeps trusting restarted services.
#pragma once

#include <filesystem>
#include <string>

struct ServerCredentials {
  std::string ca_pem;
  std::string cert_pem;  // the server certificate followed by nothing else
  std::string key_pem;
};

// Loads or creates "<state_dir>/ca.pem" and "<state_dir>/ca.key", then issues
// a fresh server certificate for `host` (plus 127.0.0.1 when it is
// "localhost"). Throws std::runtime_error on failure.
ServerCredentials make_server_credentials(const std::filesystem::path& state_dir, const std::string& host);
