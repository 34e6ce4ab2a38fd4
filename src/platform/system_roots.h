// The root certificates the system trusts for TLS, for the network layer's
// TLS contexts.
#pragma once

#include <cstdint>
#include <vector>

// The system's root certificates for TLS servers, DER-encoded, that OpenSSL
// does not find by itself: the Windows certificate store's ROOT certificates
// (the user's and the machine's) that are within their dates and allowed to
// vouch for servers. Empty where OpenSSL's default paths already hold the
// roots (Linux) or the store cannot be opened.
std::vector<std::vector<std::uint8_t>> system_root_certificates();
