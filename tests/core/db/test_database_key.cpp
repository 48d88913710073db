#include "core/db/Database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

using core::db::Database;

// open() reads the file with the right passphrase (a raw-key text among
// them) and gives the library's text for a wrong one or for a file that is no
// encrypted database.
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
