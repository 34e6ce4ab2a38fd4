/*
 * Issues a TLS server certificate under a local CA and hands everything back as PEM text. The CA
 * pair comes from the state folder when both halves load and match; otherwise a new pair is made
 * and written there. A new server key and certificate are made on each call. new_cert builds an
 * unsigned certificate, add_ext completes it, and X509_sign comes last, because the signature
 * covers the extensions.
 */
#include "test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {
// The free function is a template argument, so the deleter holds no state. unique_ptr doesn't call
// it on null, so a failed allocation or parse needs no guard.
template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// A file that cannot be opened gives an empty string, which then fails to parse as PEM and leads
// to a new CA.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string to_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  // The pointer leads into the BIO's own memory, so the text must be copied before BIO_free.
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}
std::string to_pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher or passphrase is given, so the stored key loads again without a prompt.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

// The context tells OpenSSL which certificates a value refers to: "hash" is computed from the
// subject's public key, so that key must be set first. X509_add_ext stores a copy, which is why
// the local extension is freed.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert new_cert(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key, long days) {
  Cert cert(X509_new());
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear, the serial fits a positive DER integer of at most 16 bytes, with no
  // extra sign byte.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Starting an hour back lets clients with a slightly slow clock accept a new certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                             -1, 0);
  // Without an issuer the certificate names itself, as a root must.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert.get();
  if (!issuer) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  }
  (void)issuer_key;
  return cert;
}
}  // namespace

ServerCredentials make_server_credentials(const std::filesystem::path& state_dir, const std::string& host) {
  std::filesystem::create_directories(state_dir);
  auto ca_pem_path = state_dir / "ca.pem";
  auto ca_key_path = state_dir / "ca.key";

  Key ca_key;
  Cert ca_cert;
  if (std::filesystem::exists(ca_pem_path) && std::filesystem::exists(ca_key_path)) {
    std::string cert_text = read_file(ca_pem_path), key_text = read_file(ca_key_path);
    BIO* cb = BIO_new_mem_buf(cert_text.data(), static_cast<int>(cert_text.size()));
    BIO* kb = BIO_new_mem_buf(key_text.data(), static_cast<int>(key_text.size()));
    ca_cert.reset(PEM_read_bio_X509(cb, nullptr, nullptr, nullptr));
    ca_key.reset(PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr));
    BIO_free(cb);
    BIO_free(kb);
    // A certificate and key from different pairs are treated like a failed parse: dropping one
    // makes the block below replace both.
    if (ca_cert && ca_key && X509_check_private_key(ca_cert.get(), ca_key.get()) != 1) ca_cert.reset();
  }
  if (!ca_cert || !ca_key) {
    ca_key = new_key();
    ca_cert = new_cert(ca_key.get(), "Kestrune loopback test CA", nullptr, nullptr, 3650);
    // X509_sign returns the signature's size, and zero on failure.
    check(X509_sign(ca_cert.get(), ca_key.get(), EVP_sha256()) > 0, "CA signature");
    {
      std::ofstream key_out(ca_key_path, std::ios::binary | std::ios::trunc);
      key_out << to_pem(ca_key.get());
    }
    std::filesystem::permissions(ca_key_path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Written after the key: if the program stops in between, the next start finds the certificate
    // missing or mismatched and makes a new pair.
    std::ofstream(ca_pem_path, std::ios::binary | std::ios::trunc) << to_pem(ca_cert.get());
  }

  Key server_key = new_key();
  Cert server = new_cert(server_key.get(), host, ca_cert.get(), ca_key.get(), 30);
  std::string san = "DNS:" + host;
  if (host == "localhost") san += ",IP:127.0.0.1";
  add_ext(server.get(), ca_cert.get(), NID_subject_alt_name, san.c_str());
  add_ext(server.get(), ca_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(server.get(), ca_cert.get(), NID_key_usage, "critical,digitalSignature");
  add_ext(server.get(), ca_cert.get(), NID_ext_key_usage, "serverAuth");
  check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "server signature");

  return {to_pem(ca_cert.get()), to_pem(server.get()), to_pem(server_key.get())};
}
