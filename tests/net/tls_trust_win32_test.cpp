#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "net/tls_trust.h"
#include "platform/system_roots.h"

namespace {
using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

// Whether `cert` verifies against the context's trust store alone.
bool verifies(SSL_CTX* context, X509* cert) {
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> check(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  X509_STORE_CTX_init(check.get(), SSL_CTX_get_cert_store(context), cert, nullptr);
  // The store's roots may be old; their dates are not what is checked here.
  X509_STORE_CTX_set_flags(check.get(), X509_V_FLAG_NO_CHECK_TIME);
  return X509_verify_cert(check.get()) == 1;
}

// The certificate store's roots (Wine fills it from the machine's CA
// certificates) reach the TLS context, and verification trusts them there.
TEST(SystemRoots, TheStoreRootsAreTrustedByTheTlsContext) {
  const auto roots = system_root_certificates();
  ASSERT_FALSE(roots.empty()) << "the ROOT store gave no certificates";
  const unsigned char* p = roots.front().data();
  Cert root(d2i_X509(nullptr, &p, static_cast<long>(roots.front().size())), X509_free);
  ASSERT_TRUE(root);

  Context bare(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  EXPECT_FALSE(verifies(bare.get(), root.get())) << "an empty store trusts the root already";

  Context trusting(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  const int added = trust_system_roots(trusting.get());
  EXPECT_GT(added, 0);
  EXPECT_LE(added, static_cast<int>(roots.size()));
  EXPECT_TRUE(verifies(trusting.get(), root.get()));
  EXPECT_EQ(trust_system_roots(nullptr), 0);
}
}  // namespace
