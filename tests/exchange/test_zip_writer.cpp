/*
 * Tests the archive entry-name check and ZipWriter. An archive is written in a temporary folder
 * and read back with listEntries, which returns entries in the order they were added. Every
 * failing call fills its error string, and the tests check it is not empty.
 */
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/EntryName.h"
#include "platform/archive/ZipWriter.h"
#include "support/test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::archive::EntryInfo;
using platform::archive::ZipWriter;

TEST(EntryName, OnlyRelativePlainNamesPass)
{
    // The table marks each name as accepted or not. Accepted names are relative, use '/'
    // separators and have no empty, '.' or '..' segments, backslash, drive colon or tab. Spaces
    // inside a segment are allowed, and a trailing slash marks a folder.
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"outdb.dat", true},
        {"paizhao/", true},
        {"paizhao/01/照片.jpg", true},
        {"pic/ sub /a.jpg", true},
        {"", false},
        {"/abs", false},
        {"../x", false},
        {"pic/../../x", false},
        {"pic/./a", false},
        {"pic//a", false},
        {"a\\b", false},
        {"c:x", false},
        {"a\tb", false},
    };
    for (const auto& c : cases) {
        QString error;
        // No parts output is requested; only the verdict and the error are checked, and the error
        // must be empty exactly when the name is accepted.
        EXPECT_EQ(platform::archive::splitEntryName(QString::fromUtf8(c.name), nullptr, &error), c.safe) << c.name;
        EXPECT_EQ(error.isEmpty(), c.safe) << c.name;
    }
}

TEST(ZipWriter, WritesFoldersAndFilesThatReadBackWithTheirNames)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/source.bin");
    // The content is one repeated byte, so it deflates well and the archive-size check below can
    // tell the two compressions apart.
    QByteArray big(700 * 1024, 'x'); // more than one read chunk
    testsupport::writeFile(source, big);
    const QString zip = dir.path() + QStringLiteral("/a.zip");
    ZipWriter writer;
    QString error;
    ASSERT_TRUE(writer.open(zip, &error)) << error.toStdString();
    ASSERT_TRUE(writer.addDirectory(QStringLiteral("paizhao"), &error));
    ASSERT_TRUE(writer.addFile(QStringLiteral("paizhao/照片.jpg"), source, ZipWriter::Compression::Store, &error));
    // The same source is stored once and deflated once. An archive under twice the source size
    // shows the deflated copy shrank, since the stored copy alone is full size.
    ASSERT_TRUE(writer.addFile(QStringLiteral("outdb.dat"), source, ZipWriter::Compression::Deflate, &error));
    // A rejected name fails only that call: finish still succeeds, and the archive lists three
    // entries.
    EXPECT_FALSE(writer.addFile(QStringLiteral("../x"), source, ZipWriter::Compression::Store, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(writer.finish(&error)) << error.toStdString();

    const auto entries = platform::archive::listEntries(zip, &error);
    ASSERT_TRUE(entries) << error.toStdString();
    ASSERT_EQ(entries->size(), 3);
    // A directory added as "paizhao" reads back with a trailing slash.
    EXPECT_EQ(entries->at(0).name, QStringLiteral("paizhao/"));
    EXPECT_EQ(entries->at(0).kind, EntryInfo::Kind::Directory);
    EXPECT_EQ(entries->at(1).name, QStringLiteral("paizhao/照片.jpg"));
    EXPECT_EQ(entries->at(1).kind, EntryInfo::Kind::File);
    EXPECT_EQ(entries->at(1).size, big.size());
    EXPECT_EQ(entries->at(2).name, QStringLiteral("outdb.dat"));
    EXPECT_LT(QFileInfo(zip).size(), 2 * big.size()); // the database entry was deflated
}

TEST(ZipWriter, MissingSourceAndDamagedArchiveAreErrors)
{
    QTemporaryDir dir;
    ZipWriter writer;
    QString error;
    ASSERT_TRUE(writer.open(dir.path() + QStringLiteral("/b.zip"), &error));
    // A missing source fails addFile with a message.
    EXPECT_FALSE(writer.addFile(QStringLiteral("a.jpg"), dir.path() + QStringLiteral("/none"),
                                ZipWriter::Compression::Store, &error));
    EXPECT_FALSE(error.isEmpty());

    testsupport::writeFile(dir.path() + QStringLiteral("/not.zip"), "this is no archive");
    error.clear();
    // A file that is not an archive gives no entry list and an error, not an empty list.
    EXPECT_FALSE(platform::archive::listEntries(dir.path() + QStringLiteral("/not.zip"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
