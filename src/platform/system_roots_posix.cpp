// OpenSSL's default paths are the system's roots (/etc/ssl/certs).
#include "platform/system_roots.h"

std::vector<std::vector<std::uint8_t>> system_root_certificates() { return {}; }
