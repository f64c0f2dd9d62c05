#pragma once
// The certificate authorities that TLS connections to outside services trust.

#include <string>

namespace orvane::platform {

// The system's CA bundle file: $SSL_CERT_FILE when set, else OpenSSL's default bundle, else
// Debian's /etc/ssl/certs/ca-certificates.crt. Empty when none of them exists.
std::string systemCaBundlePath();

}  // namespace orvane::platform
