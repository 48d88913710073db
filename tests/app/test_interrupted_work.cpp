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
