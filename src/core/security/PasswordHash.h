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
    static constexpr int DefaultIterations = 600000;

    // The iterations of new hashes: DefaultIterations unless lowered for the
    // whole process with setIterations() (test programs do, to stay fast).
    // Stored hashes carry their own count, so verifying is unaffected.
    static int iterations();
    static void setIterations(int iterations);

    static QString normalize(const QString& password);
    // A new hash with a fresh random salt.
    static QString make(const QString& password);
    static QString make(const QString& password, int iterations);
    // True when password matches the stored hash. A stored text that is not
    // a hash never matches, and costs as much as a new hash to find out.
    static bool verify(const QString& password, const QString& stored);
    static bool isHash(const QString& stored);
    // True when the stored hash was made with fewer iterations than new
    // hashes get: the login stores a fresh one once the password is known.
    static bool needsRehash(const QString& stored);
    // Costs what verify() costs against a new hash and matches nothing: the
    // login spends it on an unknown operator code, so that the time taken
    // does not tell which codes exist.
    static void verifyNothing(const QString& password);
};

} // namespace core
