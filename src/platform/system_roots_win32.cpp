// The ROOT store of the current user, which includes the machine's roots.
#include "platform/system_roots.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstring>

namespace {
// Whether the store lets the root vouch for TLS servers: within its dates,
// allowed to sign certificates, and not limited to other uses (code
// signing, mail) by its enhanced key usage.
bool trusted_for_servers(PCCERT_CONTEXT cert) {
  if (CertVerifyTimeValidity(nullptr, cert->pCertInfo) != 0) return false;
  BYTE key_usage[2] = {};
  if (CertGetIntendedKeyUsage(X509_ASN_ENCODING, cert->pCertInfo, key_usage, sizeof key_usage) &&
      (key_usage[0] & CERT_KEY_CERT_SIGN_KEY_USAGE) == 0)
    return false;
  DWORD size = 0;
  if (!CertGetEnhancedKeyUsage(cert, 0, nullptr, &size) || size == 0) return false;
  std::vector<BYTE> buffer(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  if (!CertGetEnhancedKeyUsage(cert, 0, usage, &size)) return false;
  // No usages listed: every use when the certificate names none, no use when
  // the store took them all away.
  if (usage->cUsageIdentifier == 0) return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
    if (usage->rgpszUsageIdentifier[i] && std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0)
      return true;
  return false;
}
}  // namespace

std::vector<std::vector<std::uint8_t>> system_root_certificates() {
  std::vector<std::vector<std::uint8_t>> out;
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return out;
  for (PCCERT_CONTEXT cert = CertEnumCertificatesInStore(store, nullptr); cert != nullptr;
       cert = CertEnumCertificatesInStore(store, cert))
    if ((cert->dwCertEncodingType & X509_ASN_ENCODING) != 0 && cert->cbCertEncoded > 0 && trusted_for_servers(cert))
      out.emplace_back(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded);
  CertCloseStore(store, 0);
  return out;
}
