#pragma once

#include <string>

namespace veldorn::server::testing {

// A self-signed certificate (P-256, valid from an hour ago for a day) and its private key, in PEM.
struct TestCertificate {
    std::string certificatePem;
    std::string privateKeyPem;
};

// subjectAltName is in OpenSSL's notation, e.g. "DNS:localhost" or "IP:127.0.0.1".
[[nodiscard]] TestCertificate makeSelfSignedCertificate(const std::string& commonName,
                                                        const std::string& subjectAltName);

} // namespace veldorn::server::testing
