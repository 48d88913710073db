#pragma once

#include <QString>
#include <chrono>
#include <memory>

namespace testsupport {

// A certificate and its private key as PEM files.
struct PemFiles {
    QString certificate;
    QString key;
};

// A certificate authority of the test's own, made with OpenSSL into a
// folder, that issues server certificates for the loopback HTTPS server.
// Throws std::runtime_error when OpenSSL fails.
class TestAuthority {
public:
    // Writes <folder>/<name>.pem and <folder>/<name>-key.pem.
    TestAuthority(const QString& folder, const QString& name);
    ~TestAuthority();

    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // The authority's own certificate and key: a server that presents them
    // shows a certificate that signs itself.
    const PemFiles& files() const;

    // A server certificate signed by this authority for the alternative
    // names given ("DNS:localhost,IP:127.0.0.1"), valid from now + validFrom
    // to now + validUntil; written as <folder>/<name>.pem and -key.pem.
    PemFiles issue(const QString& name, const QString& alternativeNames,
                   std::chrono::seconds validFrom = -std::chrono::hours(1),
                   std::chrono::seconds validUntil = std::chrono::hours(24)) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace testsupport
