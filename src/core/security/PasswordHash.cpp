/*
 * Makes and checks tagged PBKDF2-SHA256 password hashes with OpenSSL. make draws a random salt,
 * derive runs PBKDF2 over the normalized password, and the four parts are joined with $. verify
 * and needsRehash split a stored text back with parse. The iteration count for new hashes is one
 * process-wide atomic value.
 */
#include "core/security/PasswordHash.h"

#include <QByteArray>
#include <QStringList>

#include <atomic>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace core {

namespace {
const QString kTag = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Upper bound for both setIterations and a parsed count, so a stored text cannot demand an
// unbounded derivation.
constexpr int kMaxIterations = 10'000'000;

std::atomic<int> g_iterations{PasswordHash::DefaultIterations};

struct StoredHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<StoredHash> parse(const QString& stored)
{
    const QStringList parts = stored.split(u'$');
    // A stored text must split into exactly four parts (tag, count, salt, hash); any other shape
    // is rejected.
    if (parts.size() != 4 || parts.at(0) != kTag)
        return std::nullopt;
    StoredHash parsed;
    bool ok = false;
    parsed.iterations = parts.at(1).toInt(&ok);
    if (!ok || parsed.iterations < 1 || parsed.iterations > kMaxIterations)
        return std::nullopt;
    parsed.salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    parsed.hash = QByteArray::fromBase64(parts.at(3).toLatin1());
    // The salt may be any nonempty length, but the hash must decode to exactly kHashBytes (32)
    // bytes.
    if (parsed.salt.isEmpty() || parsed.hash.size() != kHashBytes)
        return std::nullopt;
    return parsed;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray secret = PasswordHash::normalize(password).toUtf8();
    QByteArray out(kHashBytes, '\0');
    // An empty result marks an OpenSSL failure: make turns it into an empty string, and verify
    // into a mismatch, since 0 bytes never equal 32.
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        return {};
    return out;
}
} // namespace

int PasswordHash::iterations()
{
    return g_iterations.load();
}

void PasswordHash::setIterations(int iterations)
{
    // Values outside 1..kMaxIterations are ignored and the current count kept.
    if (iterations >= 1 && iterations <= kMaxIterations)
        g_iterations = iterations;
}

QString PasswordHash::normalize(const QString& password)
{
    return password.trimmed().toCaseFolded();
}

QString PasswordHash::make(const QString& password)
{
    return make(password, iterations());
}

QString PasswordHash::make(const QString& password, int iterations)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
        return {};
    const QByteArray hash = derive(password, salt, iterations);
    if (hash.isEmpty())
        return {};
    return QStringList{kTag, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(hash.toBase64())}
        .join(u'$');
}

bool PasswordHash::isHash(const QString& stored)
{
    // Checks only the tag prefix; parse may still reject the rest.
    return stored.startsWith(kTag + u'$');
}

bool PasswordHash::verify(const QString& password, const QString& stored)
{
    const std::optional<StoredHash> expected = parse(stored);
    if (!expected) {
        verifyNothing(password);
        return false;
    }
    const QByteArray actual = derive(password, expected->salt, expected->iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return actual.size() == expected->hash.size()
        && CRYPTO_memcmp(actual.constData(), expected->hash.constData(), size_t(actual.size())) == 0;
}

bool PasswordHash::needsRehash(const QString& stored)
{
    const std::optional<StoredHash> parsed = parse(stored);
    // Unparseable text also counts as needing a rehash.
    return !parsed || parsed->iterations < iterations();
}

void PasswordHash::verifyNothing(const QString& password)
{
    static const QByteArray salt(kSaltBytes, '\x5a');
    derive(password, salt, iterations());
}

} // namespace core
