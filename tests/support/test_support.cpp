/*
 * Small helpers shared by the tests: paths into the committed test data, whole-file reading and
 * writing, folder copying, and running SQL on a Database so that a failing statement fails the
 * test with its text and the database's error.
 */
#include "support/test_support.h"

#include "core/db/Database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace testsupport {

QString dataPath(const QString& relative)
{
    // The folder comes from the CANDICAM_TEST_DATA_DIR macro, fixed when the tests are compiled.
    return QDir(QStringLiteral(CANDICAM_TEST_DATA_DIR)).filePath(relative);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT returns only from this helper; the calling test goes on unless it checks
    // HasFatalFailure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void copyFolder(const QString& source, const QString& target)
{
    ASSERT_TRUE(QDir().mkpath(target)) << target.toStdString();
    const QDir from(source);
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The path relative to source is kept, so sub/a.txt goes to target/sub/a.txt.
        const QString copy = QDir(target).filePath(from.relativeFilePath(path));
        if (it.fileInfo().isDir())
            ASSERT_TRUE(QDir().mkpath(copy)) << copy.toStdString();
        else
            ASSERT_TRUE(QFile::copy(path, copy)) << path.toStdString();
    }
}

void exec(core::db::Database& database, const QString& sql, const QVariantList& params)
{
    ASSERT_TRUE(database.exec(sql, params)) << sql.toStdString() << ": " << database.lastError().toStdString();
}

QVariant scalar(core::db::Database& database, const QString& sql, const QVariantList& params)
{
    const QVariant value = database.scalar(sql, params);
    // EXPECT rather than ASSERT, so the value is still returned after a failure.
    EXPECT_TRUE(database.lastError().isEmpty()) << sql.toStdString() << ": " << database.lastError().toStdString();
    return value;
}

} // namespace testsupport
