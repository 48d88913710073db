#include "core/db/Database.h"
#include "core/db/SqlCipherKey.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

using core::db::Database;
using core::db::pbkdf2HmacSha1;
using core::db::sqlCipherRawKey;

namespace {

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

QByteArray opensslPbkdf2(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray out(length, '\0');
    PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                           length, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

} // namespace

// RFC 6070's vectors (one block, several blocks, a cut last block, NUL bytes),
// and OpenSSL's own PBKDF2 for keys longer than a hash block and outputs of
// several threads' blocks.
TEST(DatabaseKey, Pbkdf2MatchesTheStandardVectorsAndOpenSsl)
{
    const struct {
        QByteArray password;
        QByteArray salt;
        int iterations;
        QByteArray expected;
    } vectors[] = {
        {"password", "salt", 1, fromHex("0c60c80f961f0e71f3a9b524af6012062fe037a6")},
        {"password", "salt", 2, fromHex("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957")},
        {"password", "salt", 4096, fromHex("4b007901b765489abead49d926f721d065a429c1")},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         fromHex("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038")},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, fromHex("56fa6aa75548099dcc37d7f03425e0c3")},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(pbkdf2HmacSha1(v.password, v.salt, v.iterations, int(v.expected.size())).toHex(), v.expected.toHex())
            << v.password.toStdString() << " / " << v.iterations;
    }

    const QByteArray longPassword = QByteArray("口令").repeated(20); // past the 64-byte block
    const QByteArray salt = fromHex("00112233445566778899aabbccddeeff");
    for (const int length : {1, 20, 32, 64, 100}) {
        EXPECT_EQ(pbkdf2HmacSha1(longPassword, salt, 1000, length).toHex(),
                  opensslPbkdf2(longPassword, salt, 1000, length).toHex())
            << length;
    }
    EXPECT_EQ(pbkdf2HmacSha1("", salt, 10, 32).toHex(), opensslPbkdf2("", salt, 10, 32).toHex());
}

// The raw key computed from the file's salt reads a file the library wrote
// with the passphrase: the fast open is the library's own derivation.
TEST(DatabaseKey, RawKeyReadsAFileTheLibraryKeyedWithThePassphrase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("StuDB.dat"));
    const QString passphrase = QStringLiteral("考点 key-7f3a");
    {
        QString error;
        auto db = Database::create(path, passphrase, &error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(db->execScript(QStringLiteral("CREATE TABLE t(v); INSERT INTO t VALUES('在');")));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray salt = file.read(16);
    const QByteArray rawKey = sqlCipherRawKey(passphrase.toUtf8(), salt);
    ASSERT_EQ(rawKey.size(), 67);

    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key(handle, rawKey.constData(), int(rawKey.size())), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT v FROM t", -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))),
              QStringLiteral("在"));
    sqlite3_finalize(statement);
    sqlite3_close(handle);

    // Passphrases the library reads as raw keys themselves, and salts of
    // another size, are left to the library.
    EXPECT_TRUE(sqlCipherRawKey("x'00'", salt).isEmpty());
    EXPECT_TRUE(sqlCipherRawKey("X'00'", salt).isEmpty());
    EXPECT_TRUE(sqlCipherRawKey(passphrase.toUtf8(), salt.left(15)).isEmpty());
}

// Whatever the key's way in, open() gives what it gave before: the file read
// with the right passphrase (a raw-key text among them), the library's text
// for a wrong one or for a file that is no encrypted database.
TEST(DatabaseKey, OpenReadsTheRightKeyAndRefusesOthersWithTheLibrarysText)
{
    QTemporaryDir dir;
    const QString rawShaped = QStringLiteral("x'%1'").arg(QStringLiteral("ab").repeated(32));
    const QString plainPath = dir.filePath(QStringLiteral("plain.db"));
    {
        QString error;
        auto plain = Database::create(plainPath, QString(), &error);
        ASSERT_TRUE(plain && plain->exec(QStringLiteral("CREATE TABLE t(v)"))) << error.toStdString();
    }
    const QString notADatabase = QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB));
    const struct {
        QString written;
        QString opened;
        bool opens;
    } cases[] = {
        {QStringLiteral("k"), QStringLiteral("k"), true},
        {QStringLiteral("口令"), QStringLiteral("口令"), true},
        {rawShaped, rawShaped, true},
        {QStringLiteral("k"), QStringLiteral("K"), false},
        {QStringLiteral("k"), QString(), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("db%1.dat").arg(n++));
        QString error;
        {
            auto db = Database::create(path, c.written, &error);
            ASSERT_TRUE(db && db->exec(QStringLiteral("CREATE TABLE t(v)"))) << error.toStdString();
        }
        auto db = Database::open(path, c.opened, &error);
        EXPECT_EQ(bool(db), c.opens) << c.written.toStdString() << " / " << c.opened.toStdString();
        if (db) {
            EXPECT_TRUE(db->query(QStringLiteral("SELECT * FROM t")));
            // The connection can write, and a second one reads what it wrote.
            EXPECT_TRUE(db->exec(QStringLiteral("INSERT INTO t VALUES(1)")));
            auto again = Database::open(path, c.opened, &error);
            ASSERT_TRUE(again) << error.toStdString();
            EXPECT_EQ(again->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 1);
        } else {
            EXPECT_EQ(error, notADatabase);
        }
    }
    QString error;
    EXPECT_FALSE(Database::open(plainPath, QStringLiteral("k"), &error));
    EXPECT_EQ(error, notADatabase);
}
