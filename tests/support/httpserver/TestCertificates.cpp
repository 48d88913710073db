/*
 * Makes a self-signed P-256 test authority and server certificates signed by it with OpenSSL, and
 * writes each certificate and its unencrypted private key as PEM files. TestAuthority keeps the
 * authority's key and certificate alive in its State, so issue() can name that certificate as
 * issuer and sign with that key. A certificate is built in a fixed order: fields and
 * key-identifier extensions in newCertificate, then the caller's extensions, then sign, then
 * write. Every OpenSSL step goes through require, which throws std::runtime_error on failure.
 */
#include "support/httpserver/TestCertificates.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace testsupport {

namespace {

// Deleters that let unique_ptr free OpenSSL objects and close files on every path, including when
// require throws.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, CertificateDeleter>;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

void require(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "cannot make a key");
    return key;
}

// The context names issuer and subject so that "hash" and "keyid:always" can derive key
// identifiers; no configuration database is used. The certificate keeps its own copy of the
// extension, so the one made here is freed whether or not adding it worked.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "cannot make an extension");
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    require(added == 1, "cannot add an extension");
}

// A certificate for `key` named `commonName`, issued by `issuer` (an
// authority of its own when null); signed afterwards.
Certificate newCertificate(EVP_PKEY* key, const QString& commonName, X509* issuer, std::chrono::seconds validFrom,
                           std::chrono::seconds validUntil)
{
    // Shared by every authority in the process, so each certificate gets a distinct serial,
    // counting up from 1.
    static std::atomic<long> serial{1};
    Certificate certificate(X509_new());
    require(certificate != nullptr, "cannot make a certificate");
    X509* c = certificate.get();
    X509_NAME* name = X509_get_subject_name(c);
    const QByteArray cn = commonName.toUtf8();
    // Version value 2 is X.509 v3 (the field is zero-based). Validity offsets are seconds from
    // now, e.g. -48 h gives -172800. Without an issuer, the issuer name is the certificate's own
    // subject, which makes it self-signed.
    require(X509_set_version(c, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(c), serial++) == 1
                && X509_gmtime_adj(X509_getm_notBefore(c), long(validFrom.count()))
                && X509_gmtime_adj(X509_getm_notAfter(c), long(validUntil.count()))
                && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                              reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0)
                    == 1
                && X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name) == 1
                && X509_set_pubkey(c, key) == 1,
            "cannot fill in a certificate");
    // The subject key identifier goes in first, so the authority key identifier that follows can
    // take the issuer's key id, which for the authority is this same certificate.
    addExtension(c, issuer ? issuer : c, NID_subject_key_identifier, "hash");
    addExtension(c, issuer ? issuer : c, NID_authority_key_identifier, "keyid:always");
    // Only the authority is marked as a CA that may sign certificates; issued certificates get
    // their names and serverAuth in issue() instead.
    if (!issuer) {
        addExtension(c, c, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(c, c, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    return certificate;
}

void sign(X509* certificate, EVP_PKEY* key)
{
    // Must come after every extension, because the SHA-256 signature covers them; anything added
    // later would break it.
    require(X509_sign(certificate, key, EVP_sha256()) > 0, "cannot sign a certificate");
}

// Opening with "wb" replaces files of the same name. The key is written with no cipher, so no
// password is needed to load it. Both files close when this returns, which flushes them.
PemFiles write(const QString& folder, const QString& name, X509* certificate, EVP_PKEY* key)
{
    const PemFiles files{folder + u'/' + name + QStringLiteral(".pem"),
                         folder + u'/' + name + QStringLiteral("-key.pem")};
    const std::unique_ptr<FILE, FileCloser> certificateFile(
        std::fopen(QFile::encodeName(files.certificate).constData(), "wb"));
    const std::unique_ptr<FILE, FileCloser> keyFile(std::fopen(QFile::encodeName(files.key).constData(), "wb"));
    require(certificateFile && keyFile && PEM_write_X509(certificateFile.get(), certificate) == 1
                && PEM_write_PrivateKey(keyFile.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "cannot write the PEM files");
    return files;
}

} // namespace

struct TestAuthority::State {
    QString folder;
    Key key;
    Certificate certificate;
    PemFiles files;
};

TestAuthority::TestAuthority(const QString& folder, const QString& name)
    : m_state(std::make_unique<State>())
{
    m_state->folder = folder;
    m_state->key = newKey();
    // Valid from 48 hours ago to 720 hours (30 days) ahead, so clock skew does not make it "not
    // yet valid".
    m_state->certificate =
        newCertificate(m_state->key.get(), name, nullptr, -std::chrono::hours(48), std::chrono::hours(24 * 30));
    sign(m_state->certificate.get(), m_state->key.get());
    // Issuing a certificate under the authority's own name later would write over these same two
    // files.
    m_state->files = write(folder, name, m_state->certificate.get(), m_state->key.get());
}

TestAuthority::~TestAuthority() = default;

const PemFiles& TestAuthority::files() const
{
    return m_state->files;
}

PemFiles TestAuthority::issue(const QString& name, const QString& alternativeNames, std::chrono::seconds validFrom,
                              std::chrono::seconds validUntil) const
{
    // A fresh key for each issued certificate; the authority's key is used only to sign.
    const Key key = newKey();
    const Certificate certificate = newCertificate(key.get(), name, m_state->certificate.get(), validFrom, validUntil);
    addExtension(certificate.get(), m_state->certificate.get(), NID_subject_alt_name,
                 alternativeNames.toUtf8().constData());
    addExtension(certificate.get(), m_state->certificate.get(), NID_ext_key_usage, "serverAuth");
    sign(certificate.get(), m_state->key.get());
    return write(m_state->folder, name, certificate.get(), key.get());
}

} // namespace testsupport
