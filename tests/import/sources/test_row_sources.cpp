#include "import/AccessRowSource.h"
#include "import/DbaseRowSource.h"
#include "import/RowSources.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace importer;

namespace {

QString listPath(const QString& name)
{
    return testsupport::dataPath(QStringLiteral("import/") + name);
}

SourceTable readAll(RowSource& source)
{
    QString error;
    EXPECT_TRUE(source.open(&error)) << error.toStdString();
    const auto table = source.read(RowSource::Read::Copy, &error);
    EXPECT_TRUE(table.has_value()) << error.toStdString();
    return table.value_or(SourceTable{});
}

// The row of exam number stuNo (the first when it occurs twice).
QVariantList rowOf(const SourceTable& table, const QString& stuNo)
{
    const int column = table.columnIndex(QStringLiteral("stu_no"));
    for (const QVariantList& row : table.rows) {
        if (row.at(column).toString() == stuNo)
            return row;
    }
    ADD_FAILURE() << "no row " << stuNo.toStdString();
    return {};
}

QVariant valueOf(const SourceTable& table, const QString& stuNo, const QString& column)
{
    const QVariantList row = rowOf(table, stuNo);
    const int index = table.columnIndex(column);
    return index >= 0 && index < row.size() ? row.at(index) : QVariant();
}

TEST(AccessRowSource, ReadsTheStudentTableWithNullsAndBlanks)
{
    AccessRowSource source(listPath(QStringLiteral("student.mdb")));
    const SourceTable table = readAll(source);
    EXPECT_EQ(table.rows.size(), 13);
    EXPECT_EQ(table.columns.size(), 14);
    EXPECT_EQ(table.columnIndex(QStringLiteral("EXM_SUBJECT")), table.columnIndex(QStringLiteral("Exm_Subject")));

    EXPECT_EQ(valueOf(table, QStringLiteral("0101003"), QStringLiteral("stu_pic0")), QVariant(QStringLiteral("0101003.jpg  ")));
    EXPECT_EQ(valueOf(table, QStringLiteral("0101003"), QStringLiteral("stu_picdir")), QVariant(QStringLiteral("A01  ")));
    EXPECT_TRUE(valueOf(table, QStringLiteral("0101006"), QStringLiteral("stu_name")).isNull());
    EXPECT_TRUE(valueOf(table, QStringLiteral("0101001"), QStringLiteral("stu_picdir")).isNull());
    EXPECT_EQ(valueOf(table, QStringLiteral("0102002"), QStringLiteral("stu_picdir")), QVariant(QStringLiteral("   ")));
    EXPECT_TRUE(valueOf(table, QStringLiteral("0101007"), QStringLiteral("stu_seat")).isNull());
    EXPECT_EQ(valueOf(table, QStringLiteral("0101003"), QStringLiteral("stu_seat")), QVariant(qint64(30)));
    EXPECT_EQ(valueOf(table, QStringLiteral("0102002"), QStringLiteral("stu_name")), QVariant(QStringLiteral("王喆")));
    EXPECT_EQ(valueOf(table, QStringLiteral("0101005"), QStringLiteral("cls_no")), QVariant(QStringLiteral("01")));
}

TEST(AccessRowSource, MissingTableAndUnreadableFileFailApart)
{
    QString error;
    AccessRowSource noTable(listPath(QStringLiteral("student.mdb")), QStringLiteral("candidates"));
    ASSERT_TRUE(noTable.open(&error));
    EXPECT_FALSE(noTable.read(RowSource::Read::Count, &error).has_value());

    QTemporaryDir dir;
    testsupport::writeFile(dir.filePath(QStringLiteral("broken.mdb")), QByteArray(4096, 'x'));
    AccessRowSource broken(dir.filePath(QStringLiteral("broken.mdb")));
    error.clear();
    EXPECT_FALSE(broken.open(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DbaseRowSource, ReadsGbkTrimsAndLeavesDeletedRecordsOut)
{
    DbaseRowSource source(listPath(QStringLiteral("student.dbf")));
    const SourceTable table = readAll(source);
    EXPECT_EQ(source.encoding(), QStringLiteral("GBK"));
    EXPECT_EQ(table.rows.size(), 13); // the 14th record is marked deleted
    EXPECT_EQ(table.columnIndex(QStringLiteral("Exm_Subjec")), 12);
    for (const QVariantList& row : table.rows)
        EXPECT_NE(row.at(table.columnIndex(QStringLiteral("stu_no"))), QVariant(QStringLiteral("0101008")));

    EXPECT_EQ(valueOf(table, QStringLiteral("0101003"), QStringLiteral("stu_pic0")), QVariant(QStringLiteral("0101003.jpg")));
    EXPECT_EQ(valueOf(table, QStringLiteral("0101006"), QStringLiteral("stu_name")), QVariant(QString()));
    EXPECT_EQ(valueOf(table, QStringLiteral("0102002"), QStringLiteral("stu_name")), QVariant(QStringLiteral("王喆")));
    EXPECT_TRUE(valueOf(table, QStringLiteral("0101007"), QStringLiteral("stu_seat")).isNull());
    EXPECT_EQ(valueOf(table, QStringLiteral("0101003"), QStringLiteral("stu_seat")), QVariant(qint64(30)));
}

TEST(DbaseRowSource, TakesTheCodePageFromTheSideFileAndAnySpellingOfTheEnding)
{
    QTemporaryDir dir;
    // A header without a language byte; its side file says GBK.
    ASSERT_TRUE(QFile::copy(listPath(QStringLiteral("student_noopt.dbf")), dir.filePath(QStringLiteral("List.Dbf"))));
    ASSERT_TRUE(QFile::copy(listPath(QStringLiteral("student_noopt.cpg")), dir.filePath(QStringLiteral("List.CPG"))));
    DbaseRowSource source(dir.filePath(QStringLiteral("List.Dbf")));
    const SourceTable table = readAll(source);
    EXPECT_EQ(source.encoding(), QStringLiteral("GBK"));
    EXPECT_EQ(table.columns.size(), 12);
    EXPECT_EQ(valueOf(table, QStringLiteral("0101001"), QStringLiteral("stu_name")), QVariant(QStringLiteral("王芳")));

    DbaseRowSource missing(dir.filePath(QStringLiteral("none.dbf")));
    QString error;
    ASSERT_TRUE(missing.open(&error)); // the folder is there
    EXPECT_FALSE(missing.read(RowSource::Read::Count, &error).has_value());
}

TEST(RowSources, ChosenByTheEndingWithoutRegardToCase)
{
    QString message;
    for (const char* name : {"a.mdb", "A.MDB", "a.Mdb"}) {
        const auto source = rowSourceFor(QString::fromUtf8(name), &message);
        EXPECT_NE(dynamic_cast<AccessRowSource*>(source.get()), nullptr) << name;
    }
    for (const char* name : {"a.dbf", "A.DBF"}) {
        const auto source = rowSourceFor(QString::fromUtf8(name), &message);
        EXPECT_NE(dynamic_cast<DbaseRowSource*>(source.get()), nullptr) << name;
    }
    for (const char* name : {"a.xls", "A.XLS", "a.txt", "mdb", "a.mdb.bak"}) {
        message.clear();
        EXPECT_EQ(rowSourceFor(QString::fromUtf8(name), &message), nullptr) << name;
        EXPECT_FALSE(message.isEmpty()) << name;
    }
    rowSourceFor(QStringLiteral("a.xls"), &message);
    EXPECT_TRUE(message.contains(QStringLiteral("Excel")));
}

} // namespace
