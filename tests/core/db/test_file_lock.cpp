/*
 * Checks how database connections and FileLock share one database file. The fixture creates a
 * keyed database in a temporary folder, and the tests then open it in various ways. Every
 * connection opened normally holds a shared lock, and an exclusive claim fails while another
 * holder remains. An exclusive lock survives close() but is dropped by reopen(), and Locking::None
 * opens without any lock. A shared lock that is waiting follows a new file that is renamed over
 * the path.
 */
#include "core/db/Database.h"
#include "core/db/FileLock.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using core::db::Database;
using core::db::FileLock;

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(Database::create(path, QStringLiteral("k"), &error)) << error.toStdString();
    }

    QTemporaryDir dir;
    // Members are built in declaration order, so dir exists before this initialiser calls
    // dir.filePath. Swapping the two declarations would break that.
    QString path = dir.filePath(QStringLiteral("StuDB.dat"));
};

TEST_F(FileLockTest, OpenConnectionsHoldTheFileSharedAgainstAnExclusiveClaim)
{
    QString error;
    auto first = Database::open(path, QStringLiteral("k"), &error);
    auto second = Database::open(path, QStringLiteral("k"), &error);
    ASSERT_TRUE(first && second) << error.toStdString();

    // The second connection's shared lock stops first from becoming exclusive.
    EXPECT_FALSE(first->lockExclusive(&error));
    EXPECT_EQ(error, FileLock::inUseText());
    // The refused claim leaves first's own lock in place.
    EXPECT_FALSE(second->lockExclusive(&error));
    // A standalone exclusive claim is refused as long as either connection still holds its shared
    // lock.
    EXPECT_FALSE(FileLock::exclusive(path, &error));

    second.reset();
    // Once second is destroyed, first's own shared lock is the only one left, and first can take
    // the file exclusively.
    ASSERT_TRUE(first->lockExclusive(&error)) << error.toStdString();
    // Kept over the close, given up by the reopening.
    first->close();
    // With a wait of 0, the shared claim fails at once and reports the maintenance text rather
    // than the in-use text.
    EXPECT_FALSE(FileLock::shared(path, 0, &error));
    EXPECT_EQ(error, FileLock::maintenanceText());
    ASSERT_TRUE(first->reopen(&error)) << error.toStdString();
    EXPECT_FALSE(first->holdsExclusiveLock());
    EXPECT_TRUE(FileLock::shared(path, 0, &error));
    EXPECT_FALSE(FileLock::exclusive(path, &error));
    // A connection for work under the caller's own lock takes none.
    first->lockExclusive(&error);
    // The open succeeds even though first holds the exclusive lock, because this connection takes
    // no lock.
    EXPECT_TRUE(Database::open(path, QStringLiteral("k"), &error, Database::Locking::None)) << error.toStdString();
}

TEST_F(FileLockTest, WaitingSharedLockEndsOnTheFileRenamedOverThePath)
{
    QString error;
    auto exclusive = FileLock::exclusive(path, &error);
    ASSERT_TRUE(exclusive) << error.toStdString();

    // The waiter's first open of the file shows that it is on the old file
    // when the new one is renamed over the path.
    const int opens = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(::inotify_add_watch(opens, QFile::encodeName(path).constData(), IN_OPEN), 0);
    std::unique_ptr<FileLock> waiting;
    QString waitError;
    // The waiter allows up to 10000 ms, which is far more than the test needs.
    std::thread waiter([&] { waiting = FileLock::shared(path, 10000, &waitError); });
    pollfd opened{opens, POLLIN, 0};
    EXPECT_EQ(::poll(&opened, 1, 10000), 1) << "the waiter never opened the file";
    ::close(opens);
    const QString replacement = dir.filePath(QStringLiteral("studb1.dat"));
    testsupport::writeFile(replacement, "the new file");
    ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    // The exclusive lock on the old file is released only after the rename. The waiter must
    // therefore end up holding the file that the path now names.
    exclusive.reset();
    waiter.join();

    ASSERT_TRUE(waiting) << waitError.toStdString();
    EXPECT_TRUE(waiting->locks(path));
}
