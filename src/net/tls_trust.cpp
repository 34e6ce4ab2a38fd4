#include "net/tls_trust.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstdint>
#include <vector>

#include "platform/system_roots.h"

namespace {
// The store is read once per run: a connection opened later needs no new look.
const std::vector<std::vector<std::uint8_t>>& roots() {
  static const std::vector<std::vector<std::uint8_t>> found = system_root_certificates();
  return found;
}
}  // namespace

int trust_system_roots(SSL_CTX* context) {
  if (context == nullptr) return 0;
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  int added = 0;
  for (const auto& der : roots()) {
    const unsigned char* p = der.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (cert == nullptr) continue;
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    X509_free(cert);
  }
  // A certificate that did not parse leaves its error behind; the
  // connection's own errors are read later.
  ERR_clear_error();
  return added;
}
