/*
 * Generates a P-256 key and a certificate signed with that same key through OpenSSL, entirely in
 * memory, and returns both as PEM text. A failed step passed to check becomes an exception, and
 * the unique_ptr owners then release the key, certificate and BIOs. The certificate's fields and
 * extension have to be set before it is signed, because the signature covers them.
 */
#include "test_certificate.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace veldorn::server::testing {
namespace {

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

std::string drain(BIO* bio) {
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer, which has no terminating zero, so the text is
    // copied by length while the BIO is still alive.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

TestCertificate makeSelfSignedCertificate(const std::string& commonName, const std::string& subjectAltName) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    check(key != nullptr, "key");
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    check(certificate != nullptr, "X509_new");
    X509* cert = certificate.get();
    // The encoded version counts from zero: 2 means X.509 v3, the version that permits extensions
    // such as subjectAltName.
    check(X509_set_version(cert, 2) == 1, "version");
    static long serial = 1;
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++) == 1, "serial");
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                                     0) == 1,
          "name");
    // Using the subject name as the issuer too is what makes the certificate name itself as its
    // own signer.
    check(X509_set_issuer_name(cert, name) == 1, "issuer");
    check(X509_set_pubkey(cert, key.get()) == 1, "public key");
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, subjectAltName.c_str());
    check(san != nullptr, "subjectAltName");
    // X509_add_ext stores a copy, so the original is freed here, before the check, and a throw
    // cannot leak it.
    const int added = X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    check(added == 1, "add subjectAltName");
    // X509_sign returns the signature's length rather than 1, hence the comparison with zero.
    check(X509_sign(cert, key.get(), EVP_sha256()) > 0, "sign");

    std::unique_ptr<BIO, decltype(&BIO_free)> certOut(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> keyOut(BIO_new(BIO_s_mem()), BIO_free);
    check(PEM_write_bio_X509(certOut.get(), cert) == 1, "certificate PEM");
    check(PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key PEM");
    return {drain(certOut.get()), drain(keyOut.get())};
}

} // namespace veldorn::server::testing
