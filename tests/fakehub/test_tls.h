#pragma once
// Throw-away certificates for TLS tests: a certificate authority made on the spot and server
// certificates it issues. Nothing here is kept on disk unless a test writes it.

#include <string>

namespace orvane::test {

// A certificate and its private key, both PEM.
struct TlsIdentity {
    std::string certPem;
    std::string keyPem;
};

struct TestCa {
    TlsIdentity identity;  // the authority's own self-signed certificate and key

    // A server certificate for the subject alternative names in OpenSSL's notation
    // ("IP:127.0.0.1,DNS:localhost"), valid from an hour ago for a day.
    TlsIdentity issue(const std::string& subjectAltNames) const;
};

// A new authority with its own P-256 key. Throws std::runtime_error when OpenSSL fails.
TestCa makeTestCa(const std::string& commonName);

}  // namespace orvane::test
