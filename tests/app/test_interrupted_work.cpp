#include "app/InterruptedWork.h"
#include "core/shell/ui/Startup.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program's start finishes what an earlier run left: here a merge whose
// package stayed unpacked in the work folder without a record of moves, so
// the work folder is emptied, no link in it followed.
TEST(InterruptedWork, StartEmptiesTheWorkFolderOfAnEndedMerge)
{
    QTemporaryDir dir;
    const core::ProgramTree tree(dir.path());
    ASSERT_TRUE(testsupport::makeDeliveredProgramFolder(tree));
    const QString outside = dir.filePath(QStringLiteral("kept.jpg"));
    testsupport::writeFile(outside, "kept");
    testsupport::writeFile(tree.tmpDir() + QStringLiteral("/package/pic/1.jpg"), "unpacked");
    testsupport::writeFile(tree.tmpDir() + QStringLiteral("/outdb.dat"), "unpacked");
    ASSERT_TRUE(QFile::link(outside, tree.tmpDir() + QStringLiteral("/link.jpg")));

    QString error;
    auto context = core::Startup::prepare(tree, &error, app::finishInterruptedWork);
    ASSERT_TRUE(context) << error.toStdString();
    EXPECT_TRUE(QDir(tree.tmpDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(testsupport::readFile(outside), QByteArray("kept"));
}

// A start finds what a photo save cut short left through the save's note
// alone: the photo, its still and the temporary files of writing them go
// unless a photo row names them. Files that only end like such leftovers,
// as the photos of a package from another computer may ("01-55555555.bmp",
// "01-66666666.jpg.part"), stay whether a row names them or not.
TEST(InterruptedWork, StartRemovesWhatASaveCutShortLeftAndNoPhotoARowNames)
{
    QTemporaryDir dir;
    const core::ProgramTree tree(dir.path());
    ASSERT_TRUE(testsupport::makeDeliveredProgramFolder(tree));
    {
        QString error;
        auto context = core::Startup::prepare(tree, &error);
        ASSERT_TRUE(context) << error.toStdString();
        for (const char* name : {"01-55555555.bmp", "01-66666666.jpg.part", ".01-66666666.jpg.7-7-7.part"})
            testsupport::exec(*context->database,
                              QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name, clipX, clipY) "
                                             "VALUES('2601010001', '2026-01-01 08:00:00', ?, 0, 0)"),
                              {QString::fromLatin1(name)});
    }
    const QString onsite = tree.paizhaoDir() + QStringLiteral("/S1/");
    const QString outside = dir.filePath(QStringLiteral("kept.part"));
    // Two saves cut short, each with its note: one of 01-55555555.jpg while
    // its JPEG was written, one of 01-66666666.jpg after the photo took its
    // name, with the temporary file of a still written a second time.
    testsupport::writeFile(tree.photoSavesDir() + QStringLiteral("/a.note"), "S1\n01-55555555.jpg\n");
    testsupport::writeFile(tree.photoSavesDir() + QStringLiteral("/b.note"), "S1\n01-66666666.jpg\n");
    const QStringList removed{
        onsite + QStringLiteral(".01-55555555.jpg.4711-0-2318.part"),
        onsite + QStringLiteral("01-66666666.jpg"),
        onsite + QStringLiteral(".01-66666666.bmp.4711-1-2318.part"),
    };
    const QStringList kept{
        onsite + QStringLiteral("01-55555555.bmp"),             // a row names it
        onsite + QStringLiteral("01-66666666.jpg.part"),        // a row names it
        onsite + QStringLiteral(".01-66666666.jpg.7-7-7.part"), // a row names it
        onsite + QStringLiteral("01-88888888.bmp"),             // brought without a row, no note names it
        onsite + QStringLiteral(".01-88888888.jpg.1-2-3.part"), // no note names it
        onsite + QStringLiteral("01-55555555.jpg.part"),        // not the shape of a temporary name
        onsite + QStringLiteral(".01-55555555.jpg.4711-0.part"),
        outside,
    };
    for (const QString& path : removed + kept)
        testsupport::writeFile(path, "photo");
    ASSERT_TRUE(QFile::link(outside, onsite + QStringLiteral(".01-55555555.jpg.9-9-9.part")));

    QString error;
    auto context = core::Startup::prepare(tree, &error, app::finishInterruptedWork);
    ASSERT_TRUE(context) << error.toStdString();
    for (const QString& path : removed)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_EQ(testsupport::readFile(path), QByteArray("photo")) << path.toStdString();
    EXPECT_TRUE(QFileInfo(onsite + QStringLiteral(".01-55555555.jpg.9-9-9.part")).isSymLink());
    EXPECT_TRUE(QDir(tree.photoSavesDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}
