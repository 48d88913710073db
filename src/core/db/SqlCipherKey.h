#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace core::db {

// The salt at the start of every file the library encrypts.
constexpr int kSqlCipherSaltBytes = 16;

// PBKDF2 with HMAC-SHA1, as in RFC 8018: `length` bytes from `password` and
// `salt`. The output's 20-byte blocks do not depend on each other and are
// computed on threads of their own.
QByteArray pbkdf2HmacSha1(QByteArrayView password, QByteArrayView salt, int iterations, int length);

// The encryption key the library derives from `passphrase` for a file that
// begins with `salt` (its first kSqlCipherSaltBytes), written as the raw key text
// "x'<64 hex digits>'" that the library takes as it is. Opening with it
// skips the library's own derivation, which computes the same blocks one
// after the other through a slower path; the file, its salt and its HMAC
// key stay what they are.
//
// Empty when the passphrase is a raw key text itself, or the salt has
// another size: those are left to the library.
QByteArray sqlCipherRawKey(QByteArrayView passphrase, QByteArrayView salt);

} // namespace core::db
