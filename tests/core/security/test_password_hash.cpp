/*
 * Checks PasswordHash. Hashes are salted strings of the form pbkdf2-sha256$count$..., and
 * verification ignores case and surrounding blanks in the typed password. Malformed stored values
 * never verify, and needsRehash flags hashes made with fewer iterations than the current setting,
 * which setIterations changes for the whole process.
 */
#include "core/security/PasswordHash.h"

#include <gtest/gtest.h>

using core::PasswordHash;

TEST(PasswordHash, RoundTripIgnoresCaseAndSurroundingBlanks)
{
    const QString stored = PasswordHash::make(QStringLiteral("Secret1"), 1000);
    ASSERT_TRUE(PasswordHash::isHash(stored));
    // The stored string must not show the password in any case.
    EXPECT_FALSE(stored.contains(QStringLiteral("Secret1"), Qt::CaseInsensitive));

    for (const char* typed : {"Secret1", "secret1", " SECRET1  "})
        EXPECT_TRUE(PasswordHash::verify(QString::fromUtf8(typed), stored)) << typed;
    // A different character, an inner blank or an empty entry must fail.
    for (const char* typed : {"Secret2", "Secret 1", ""})
        EXPECT_FALSE(PasswordHash::verify(QString::fromUtf8(typed), stored)) << typed;
}

TEST(PasswordHash, SaltsDifferAndMalformedHashesNeverMatch)
{
    PasswordHash::setIterations(1000); // a malformed hash costs a verification of a new one
    // Two hashes of the same password differ, as a fresh salt per hash gives.
    EXPECT_NE(PasswordHash::make(QStringLiteral("a"), 1000), PasswordHash::make(QStringLiteral("a"), 1000));
    // Covers a non-hash, an empty value, a non-numeric count, a zero count, an empty salt and
    // digest, and a count beyond what is accepted.
    for (const char* stored : {"a", "", "pbkdf2-sha256$x$y$z", "pbkdf2-sha256$0$AAAA$AAAA", "pbkdf2-sha256$1000$$",
                               "pbkdf2-sha256$99999999999$AAAA$AAAA"})
        EXPECT_FALSE(PasswordHash::verify(QStringLiteral("a"), QString::fromUtf8(stored))) << stored;
}

TEST(PasswordHash, HashesWeakerThanNewOnesNeedRehashing)
{
    PasswordHash::setIterations(2000);
    const QString fresh = PasswordHash::make(QStringLiteral("a"));
    EXPECT_TRUE(fresh.startsWith(QStringLiteral("pbkdf2-sha256$2000$"))) << fresh.toStdString();
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("a"), fresh));
    EXPECT_FALSE(PasswordHash::needsRehash(fresh));
    EXPECT_FALSE(PasswordHash::needsRehash(PasswordHash::make(QStringLiteral("a"), 3000)));
    // 1999 is below the current 2000 and needs rehashing; 3000 does not.
    EXPECT_TRUE(PasswordHash::needsRehash(PasswordHash::make(QStringLiteral("a"), 1999)));

    // Counts that could not be stored are ignored.
    for (int refused : {0, -1, 10'000'001})
        PasswordHash::setIterations(refused);
    EXPECT_EQ(PasswordHash::iterations(), 2000);
}
