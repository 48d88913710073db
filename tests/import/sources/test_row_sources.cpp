/*
 * Tests the row sources that read a candidate list from an Access database, an Excel workbook or a
 * dBase file, and the function that picks one by the file's ending. A source is opened first and
 * then read, either to count or to copy, into a SourceTable of column names and rows of QVariant.
 * The same stored list exists in each format, so nulls, blanks, numbers and row counts can be
 * checked against one another. Truncated and byte-damaged workbooks go through the compound-file
 * and record readers to show that they either fail with a message or, at the least, return.
 */
#include "import/AccessRowSource.h"
#include "import/CompoundFile.h"
#include "import/DbaseRowSource.h"
#include "import/ExcelRowSource.h"
#include "import/ImportValues.h"
#include "import/RowSources.h"
#include "import/WorkbookGlobals.h"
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

// Opens and copies in one step. When either fails, the expectations record it and an empty
// SourceTable comes back, so the caller's later checks report failures instead of reading rows
// that do not exist.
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
    // Rows are scanned in order, so a duplicated exam number gives its first row. A number that is
    // not found records a failure and returns an empty list; valueOf's bounds check then turns
    // that into a null QVariant.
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
    // A negative index, for a column the table lacks, also falls through to a null QVariant rather
    // than an out-of-range read.
    const int index = table.columnIndex(column);
    return index >= 0 && index < row.size() ? row.at(index) : QVariant();
}

TEST(AccessRowSource, ReadsTheStudentTableWithNullsAndBlanks)
{
    AccessRowSource source(listPath(QStringLiteral("student.mdb")));
    const SourceTable table = readAll(source);
    EXPECT_EQ(table.rows.size(), 13);
    EXPECT_EQ(table.columns.size(), 14);
    // Column lookup ignores case: both spellings must give the same index.
    EXPECT_EQ(table.columnIndex(QStringLiteral("EXM_SUBJECT")), table.columnIndex(QStringLiteral("Exm_Subject")));

    // Access text keeps its trailing blanks ("0101003.jpg  "). A field never set reads as Null,
    // and one holding only blanks stays "   ". The dBase test below expects trimming instead.
    EXPECT_EQ(valueOf(table, QStringLiteral("0101003"), QStringLiteral("stu_pic0")),
              QVariant(QStringLiteral("0101003.jpg  ")));
    EXPECT_EQ(valueOf(table, QStringLiteral("0101003"), QStringLiteral("stu_picdir")),
              QVariant(QStringLiteral("A01  ")));
    EXPECT_TRUE(valueOf(table, QStringLiteral("0101006"), QStringLiteral("stu_name")).isNull());
    EXPECT_TRUE(valueOf(table, QStringLiteral("0101001"), QStringLiteral("stu_picdir")).isNull());
    EXPECT_EQ(valueOf(table, QStringLiteral("0102002"), QStringLiteral("stu_picdir")), QVariant(QStringLiteral("   ")));
    EXPECT_TRUE(valueOf(table, QStringLiteral("0101007"), QStringLiteral("stu_seat")).isNull());
    // Whole numbers come back as qint64, not double, so the comparison with qint64(30) is exact.
    EXPECT_EQ(valueOf(table, QStringLiteral("0101003"), QStringLiteral("stu_seat")), QVariant(qint64(30)));
    EXPECT_EQ(valueOf(table, QStringLiteral("0102002"), QStringLiteral("stu_name")), QVariant(QStringLiteral("王喆")));
    EXPECT_EQ(valueOf(table, QStringLiteral("0101005"), QStringLiteral("cls_no")), QVariant(QStringLiteral("01")));
}

TEST(AccessRowSource, MissingTableAndUnreadableFileFailApart)
{
    QString error;
    // The second argument names a table the file does not have. Opening still succeeds because the
    // file itself is readable, so the missing table shows only at read. A file of 4096 'x' bytes
    // fails already at open, with a message.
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

// Values as text, Null apart, for comparing sources of one list.
QStringList shown(const SourceTable& table)
{
    // The first line is the header joined by '|'. Null becomes "<null>" so that a Null and an
    // empty string compare as different.
    QStringList lines{table.columns.join(u'|')};
    for (const QVariantList& row : table.rows) {
        QStringList values;
        for (const QVariant& value : row)
            values.append(value.isNull() ? QStringLiteral("<null>") : value.toString());
        lines.append(values.join(u'|'));
    }
    return lines;
}

TEST(ExcelRowSource, ReadsTheSameListAsTheAccessFile)
{
    // For each pair of files, the Excel copy and the Excel count must both match the Access read
    // value for value, as text.
    for (const char* base : {"student", "student_noopt"}) {
        SCOPED_TRACE(base);
        AccessRowSource access(listPath(QString::fromUtf8(base) + QStringLiteral(".mdb")));
        ExcelRowSource excel(listPath(QString::fromUtf8(base) + QStringLiteral(".xls")));
        const SourceTable expected = readAll(access);
        const SourceTable copied = readAll(excel);
        EXPECT_EQ(shown(copied), shown(expected));
        EXPECT_EQ(valueOf(copied, QStringLiteral("0101003"), QStringLiteral("stu_seat")), QVariant(qint64(30)));
        QString error;
        // The same opened source is read a second time, now to count, so one open serves several
        // reads.
        const auto counted = excel.read(RowSource::Read::Count, &error);
        ASSERT_TRUE(counted.has_value()) << error.toStdString();
        EXPECT_EQ(shown(*counted), shown(expected));
    }
}

TEST(ExcelRowSource, CountsTheSheetAndCopiesTheDefinedName)
{
    QString error;
    // Count reads the whole sheet (13 rows), while Copy reads only the range of the workbook's
    // defined name: 6 rows with all 14 columns. Without that name, Count still gives 13 but Copy
    // fails with a message.
    ExcelRowSource shortName(listPath(QStringLiteral("student_shortname.xls")));
    ASSERT_TRUE(shortName.open(&error)) << error.toStdString();
    EXPECT_EQ(shortName.read(RowSource::Read::Count, &error)->rows.size(), 13);
    const auto copied = shortName.read(RowSource::Read::Copy, &error);
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(copied->rows.size(), 6);
    EXPECT_EQ(copied->columns.size(), 14);

    ExcelRowSource noName(listPath(QStringLiteral("student_noname.xls")));
    ASSERT_TRUE(noName.open(&error)) << error.toStdString();
    EXPECT_EQ(noName.read(RowSource::Read::Count, &error)->rows.size(), 13);
    error.clear();
    EXPECT_FALSE(noName.read(RowSource::Read::Copy, &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

TEST(ExcelRowSource, NumberCellsKeepFifteenDigits)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{3, "3"},   {2.5, "2.5"},       {123456789012, "123456789012"},
                 {-7, "-7"}, {0.1 + 0.2, "0.3"}, {1234567890123456789.0, "1.23456789012346e+18"}};
    // excelNumber keeps at most 15 significant digits. So 0.1 + 0.2 shows as "0.3", 123456789012
    // (12 digits) stays whole, and 1234567890123456789 becomes "1.23456789012346e+18". nullToEmpty
    // renders the variant as text.
    for (const auto& c : cases)
        EXPECT_EQ(nullToEmpty(excelNumber(c.value)), QString::fromUtf8(c.text)) << c.value;
}

// A damaged or encrypted workbook fails to open with a reason; it never
// reads as a shorter list.
TEST(ExcelRowSource, DamagedAndEncryptedWorkbooksAreRefused)
{
    QFile original(listPath(QStringLiteral("student.xls")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xls"));
    // Success here means open and copy both succeed and exactly 13 rows come back. A damaged file
    // that reads as a shorter list therefore counts as a failure too.
    const auto opens = [&](const QByteArray& content, QString* error) {
        testsupport::writeFile(path, content);
        ExcelRowSource source(path);
        if (!source.open(error))
            return false;
        const auto copied = source.read(RowSource::Read::Copy, error);
        return copied && copied->rows.size() == 13;
    };
    QString error;
    ASSERT_TRUE(opens(bytes, &error)) << error.toStdString();
    // Cuts to nothing, 100 bytes, 512 bytes, half the file and all but the last byte must each
    // fail with a non-empty reason.
    for (const qsizetype size : {qsizetype(0), qsizetype(100), qsizetype(512), bytes.size() / 2, bytes.size() - 1}) {
        error.clear();
        EXPECT_FALSE(opens(bytes.left(size), &error)) << size;
        EXPECT_FALSE(error.isEmpty()) << size;
    }
    // Every directory sector pointer and chain start set to junk.
    QByteArray junk = bytes;
    for (int at : {0x2C, 0x30, 0x3C, 0x44, 0x4C})
        junk.replace(at, 4, QByteArray("\xff\xff\xff\x7f", 4));
    EXPECT_FALSE(opens(junk, &error));

    // The record after the first BOF turned into a FILEPASS record.
    const QByteArray bof("\x09\x08\x10\x00\x00\x06", 6);
    // The BOF pattern declares a 16-byte body (0x10 0x00). The next record therefore begins 4 + 16
    // = 20 bytes after it, and its two type bytes are overwritten.
    const qsizetype at = bytes.indexOf(bof);
    ASSERT_GE(at, 0);
    QByteArray encrypted = bytes;
    encrypted[at + 20] = '\x2F';
    encrypted[at + 21] = '\x00';
    error.clear();
    EXPECT_FALSE(opens(encrypted, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("加密"))) << error.toStdString();
}

// The container and record readers meet every damaged byte with a result,
// never a read outside the file.
TEST(ExcelRowSource, EveryDamagedByteGivesAResult)
{
    QFile original(listPath(QStringLiteral("student_shortname.xls")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    QString error;
    // The undamaged file must first give its Workbook stream and globals. Its defined name is
    // found as "STUDENT" or "student" alike and ends at row 6.
    const auto stream = readCompoundStream(bytes, QStringLiteral("Workbook"), &error);
    ASSERT_TRUE(stream.has_value()) << error.toStdString();
    const auto globals = readWorkbookGlobals(*stream, &error);
    ASSERT_TRUE(globals.has_value()) << error.toStdString();
    ASSERT_TRUE(globals->workbookRange(QStringLiteral("STUDENT")).has_value());
    EXPECT_EQ(globals->workbookRange(QStringLiteral("student"))->lastRow, 6);

    // Every byte of the file, and separately every byte of the extracted stream, is overwritten
    // with each of three values. The results are ignored: the test asks only that each call
    // returns. Globals are read only when the damaged container still yields a stream.
    for (const char junk : {'\xff', '\x00', '\x7f'}) {
        for (qsizetype at = 0; at < bytes.size(); ++at) {
            QByteArray damaged = bytes;
            damaged[at] = junk;
            const auto damagedStream = readCompoundStream(damaged, QStringLiteral("Workbook"), &error);
            if (damagedStream)
                readWorkbookGlobals(*damagedStream, &error);
        }
        for (qsizetype at = 0; at < stream->size(); ++at) {
            QByteArray damaged = *stream;
            damaged[at] = junk;
            readWorkbookGlobals(damaged, &error);
        }
    }
}

TEST(DbaseRowSource, ReadsGbkTrimsAndLeavesDeletedRecordsOut)
{
    // The encoding is taken as GBK. The column "Exm_Subjec" is the field name cut to ten
    // characters, at index 12.
    DbaseRowSource source(listPath(QStringLiteral("student.dbf")));
    const SourceTable table = readAll(source);
    EXPECT_EQ(source.encoding(), QStringLiteral("GBK"));
    EXPECT_EQ(table.rows.size(), 13); // the 14th record is marked deleted
    EXPECT_EQ(table.columnIndex(QStringLiteral("Exm_Subjec")), 12);
    for (const QVariantList& row : table.rows)
        EXPECT_NE(row.at(table.columnIndex(QStringLiteral("stu_no"))), QVariant(QStringLiteral("0101008")));

    // Unlike Access, dBase text is trimmed, and an empty name reads as an empty string rather than
    // Null. A missing seat still reads as Null.
    EXPECT_EQ(valueOf(table, QStringLiteral("0101003"), QStringLiteral("stu_pic0")),
              QVariant(QStringLiteral("0101003.jpg")));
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
    // The ending is matched without regard to case. "a.xlsx", "a.txt", a bare "mdb" with no dot,
    // and "a.mdb.bak" (whose ending is bak) give no source and a message.
    for (const char* name : {"a.mdb", "A.MDB", "a.Mdb"}) {
        const auto source = rowSourceFor(QString::fromUtf8(name), &message);
        EXPECT_NE(dynamic_cast<AccessRowSource*>(source.get()), nullptr) << name;
    }
    for (const char* name : {"a.dbf", "A.DBF"}) {
        const auto source = rowSourceFor(QString::fromUtf8(name), &message);
        EXPECT_NE(dynamic_cast<DbaseRowSource*>(source.get()), nullptr) << name;
    }
    for (const char* name : {"a.xls", "A.XLS"}) {
        const auto source = rowSourceFor(QString::fromUtf8(name), &message);
        EXPECT_NE(dynamic_cast<ExcelRowSource*>(source.get()), nullptr) << name;
    }
    for (const char* name : {"a.xlsx", "a.txt", "mdb", "a.mdb.bak"}) {
        message.clear();
        EXPECT_EQ(rowSourceFor(QString::fromUtf8(name), &message), nullptr) << name;
        EXPECT_FALSE(message.isEmpty()) << name;
    }
}

} // namespace
