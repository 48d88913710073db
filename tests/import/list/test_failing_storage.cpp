#include "import/import_fixture.h"

#include "import/CandidateListImport.h"
#include "import/ImportView.h"
#include "import/RowSources.h"
#include "support/storage/FailingStorage.h"

#include <gtest/gtest.h>

using namespace importer;
using importtest::listPath;

namespace {

// Whichever write the disk refuses, the run fails with the database's text
// and the database holds exactly what it held before: sessions and
// candidates are written together or not at all.
TEST(ListImportOnAFailingDisk, NothingIsHalfWritten)
{
    testsupport::FailingStorage disk;
    importtest::ProgramFolder folder;
    ASSERT_TRUE(folder.context);
    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
    // Rows an overwriting run changes, beside the ones it adds.
    folder.exec(QStringLiteral("INSERT INTO class (cls_no, cls_name, cls_enable) VALUES ('K11', 'old', 1)"));
    folder.exec(QStringLiteral("INSERT INTO student (stu_no, stu_name, cls_no) VALUES ('0101001', 'old', 'K11')"));
    const QString before = folder.dump();

    const auto run = [&] {
        QString message;
        const auto source = rowSourceFor(listPath(QStringLiteral("student.dbf")), &message);
        if (!source)
            return message;
        ListImportRequest request;
        request.ranges = {1, 30, 1, 2};
        request.examNo = QStringLiteral("0801");
        request.overwrite = true;
        return CandidateListImport(folder.db(), view).run(*source, request);
    };

    QString result;
    const int failures =
        disk.failEachOperationInTurn([&] { result = run(); },
                                     [&](bool failed) {
                                         if (!failed) {
                                             EXPECT_EQ(result, QString());
                                             EXPECT_NE(folder.dump(), before);
                                             return;
                                         }
                                         EXPECT_TRUE(result.startsWith(QStringLiteral("考生数据导入错误：")))
                                             << result.toStdString();
                                         // A fresh connection sees what is on the disk once the journal is played back.
                                         QString error;
                                         ASSERT_TRUE(folder.db().reopen(&error)) << error.toStdString();
                                         EXPECT_EQ(folder.dump(), before);
                                     });
    EXPECT_GT(failures, 2);
}

} // namespace
