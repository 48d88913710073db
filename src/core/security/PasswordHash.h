#pragma once

#include <QString>

namespace core {

// Operator passwords are stored as salted PBKDF2-SHA256 hashes in a tagged
// text: "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
//
// The login has always matched passwords trimmed and without regard to
// letter case, so the text is trimmed and case-folded before hashing.
class PasswordHash {
public:
    static constexpr int DefaultIterations = 120000;

    static QString normalize(const QString& password);
    // A new hash with a fresh random salt.
    static QString make(const QString& password, int iterations = DefaultIterations);
    // True when password matches the stored hash. A stored text that is not
    // a hash never matches.
    static bool verify(const QString& password, const QString& stored);
    static bool isHash(const QString& stored);
};

} // namespace core
