/*
 * Builds short-lived X.509 certificates in memory with OpenSSL and hands them out as PEM text.
 * makeTestCa creates a key and a certificate that names and signs itself; TestCa::issue parses
 * that PEM again, makes a fresh key and signs a server certificate with the authority's key. Both
 * set the subject, validity and public key first, then the issuer name and extensions, and sign
 * last, because the signature covers all the other fields. Owning pointers hold the OpenSSL
 * objects, and check turns a failure into an exception.
 */
#include "tests/fakehub/test_tls.h"

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace orvane::test {

namespace {

// One overload per OpenSSL type lets a single deleter serve all four aliases, so their objects are
// also freed when check throws.
struct Free {
    void operator()(X509* p) const { X509_free(p); }
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using Cert = std::unique_ptr<X509, Free>;
using PKey = std::unique_ptr<EVP_PKEY, Free>;
using Bio = std::unique_ptr<BIO, Free>;
using Extension = std::unique_ptr<X509_EXTENSION, Free>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    // The BIO lends a pointer into its own buffer, which has no terminating zero, so the text is
    // copied by length while the BIO is still alive.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string certPem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_X509(bio.get(), cert) == 1, "write certificate");
    return bioText(bio.get());
}

std::string keyPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // With no cipher and no password the key is written unencrypted, so readKey can load it
    // without a passphrase.
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "write key");
    return bioText(bio.get());
}

Cert readCert(const std::string& pem) {
    // This BIO reads straight from pem without copying it, so the string must outlive the BIO.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Cert cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(cert != nullptr, "read certificate");
    return cert;
}

PKey readKey(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    PKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "read key");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context tells OpenSSL which certificates "hash" and "keyid" refer to, so the subject's
    // public key must be set before its extensions are added.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Extension ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    // X509_add_ext stores a copy, so ext still frees its own object; -1 appends at the end.
    check(ext && X509_add_ext(cert, ext.get(), -1) == 1, "add extension");
}

// A certificate for key with the subject commonName, not yet signed.
Cert newCertificate(EVP_PKEY* key, const std::string& commonName) {
    Cert cert(X509_new());
    check(cert != nullptr, "new certificate");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the DER integer within 16 bytes: a first byte of 0xFF becomes
    // 0x7F and needs no leading zero.
    serial[0] &= 0x7F;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    check(number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())), "serial");
    BN_free(number);
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) && X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400),
          "validity");
    check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert.get());
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
          "subject");
    return cert;
}

PKey newKey() {
    PKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key");
    return key;
}

}  // namespace

TestCa makeTestCa(const std::string& commonName) {
    PKey key = newKey();
    Cert cert = newCertificate(key.get(), commonName);
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get())) == 1, "issuer");
    addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The identifier is derived from the authority's public key; the "keyid" extension in issue
    // takes its value from here.
    addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");
    return TestCa{{certPem(cert.get()), keyPem(key.get())}};
}

TlsIdentity TestCa::issue(const std::string& subjectAltNames) const {
    Cert caCert = readCert(identity.certPem);
    PKey caKey = readKey(identity.keyPem);
    PKey key = newKey();
    Cert cert = newCertificate(key.get(), "Orvane test hub");
    // A verifier finds the authority by matching this name with the authority's subject, so it is
    // copied from the parsed certificate.
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get())) == 1, "issuer");
    addExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), caCert.get(), NID_subject_alt_name, subjectAltNames);
    addExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid");
    // The authority's key signs, but the identity returned carries the new key, which belongs to
    // the certificate's public key.
    check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "sign");
    return TlsIdentity{certPem(cert.get()), keyPem(key.get())};
}

}  // namespace orvane::test
