/*
 * Picks the CA bundle by trying the sources in order and returning the first that fits.
 */
#include "platform/tls_trust.h"

#include <cstdlib>
#include <filesystem>

#include <openssl/x509.h>

namespace orvane::platform {

std::string systemCaBundlePath() {
    // An empty variable counts as unset; any other value is returned unchecked.
    if (const char* env = std::getenv(X509_get_default_cert_file_env()); env && *env) return env;
    std::error_code ec;
    for (const char* candidate : {X509_get_default_cert_file(), "/etc/ssl/certs/ca-certificates.crt"}) {
        if (candidate && std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return {};
}

}  // namespace orvane::platform
