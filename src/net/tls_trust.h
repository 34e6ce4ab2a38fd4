// What the WebSocket's TLS context trusts besides OpenSSL's default roots:
// the system's own store (platform/system_roots.h). libcurl reads the same
// store itself (CURLSSLOPT_NATIVE_CA).
#pragma once

#include <openssl/ssl.h>

// Adds the system's root certificates to the context's trust store (one
// that does not parse is passed over). Returns how many the store took.
int trust_system_roots(SSL_CTX* context);
