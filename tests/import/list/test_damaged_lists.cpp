#include "import/import_fixture.h"

#include "import/CandidateListImport.h"
#include "import/ImportView.h"
#include "import/RowSources.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

// Damaged list files, each made here from a good one: every one fails with
// its text and leaves the main database byte for byte as it was.

using namespace importer;

namespace {

constexpr int kPage = 4096; // Jet 4

// dBase layout: header length at 8, record length at 10, record count at 4,
// 32-byte field descriptors from 32 (name at 0, width at 16).
quint16 dbfHeaderLength(const QByteArray& file)
{
    return qFromLittleEndian<quint16>(file.constData() + 8);
}
quint16 dbfRecordLength(const QByteArray& file)
{
    return qFromLittleEndian<quint16>(file.constData() + 10);
}
quint32 dbfRecordCount(const QByteArray& file)
{
    return qFromLittleEndian<quint32>(file.constData() + 4);
}

void setDbfHeaderLength(QByteArray& file, quint16 value)
{
    qToLittleEndian(value, file.data() + 8);
}
void setDbfRecordLength(QByteArray& file, quint16 value)
{
    qToLittleEndian(value, file.data() + 10);
}
void setDbfRecordCount(QByteArray& file, quint32 value)
{
    qToLittleEndian(value, file.data() + 4);
}

// The descriptor offset of a field and the field's offset in a record.
std::pair<int, int> dbfField(const QByteArray& file, const char* name)
{
    int inRecord = 1; // after the deletion flag
    for (int at = 32; at + 32 <= dbfHeaderLength(file) && file.at(at) != '\x0d'; at += 32) {
        if (qstrcmp(file.constData() + at, name) == 0)
            return {at, inRecord};
        inRecord += static_cast<uchar>(file.at(at + 16));
    }
    ADD_FAILURE() << "no field " << name;
    return {0, 0};
}

void renameDbfField(QByteArray& file, const char* from, const char* to)
{
    const int at = dbfField(file, from).first;
    file.replace(at, 11, QByteArray(to).leftJustified(11, '\0', true));
}

// Writes text over a field of the first record (the other site's row).
void overwriteDbfValue(QByteArray& file, const char* field, const QByteArray& text)
{
    const int at = dbfHeaderLength(file) + dbfField(file, field).second;
    file.replace(at, text.size(), text);
}

// The first page of the student table's rows: the data page owned by the
// table definition (type 2) that counts the list's 13 rows.
int accessFirstDataPage(const QByteArray& file)
{
    int definition = -1;
    for (int page = 0; page < file.size() / kPage && definition < 0; ++page) {
        const char* p = file.constData() + page * kPage;
        if (p[0] == 2 && qFromLittleEndian<quint32>(p + 16) == 13)
            definition = page;
    }
    for (int page = 0; page < file.size() / kPage; ++page) {
        const char* p = file.constData() + page * kPage;
        if (p[0] == 1 && qFromLittleEndian<qint32>(p + 4) == definition)
            return page;
    }
    ADD_FAILURE() << "no data page of the student table";
    return 0;
}

// Marks the exam number of the third row (0101001, in the selection) Null:
// the row's null mask ends the row; bit 1 is stu_no.
void accessNullExamNumber(QByteArray& file)
{
    const int page = accessFirstDataPage(file) * kPage;
    // Read byte by byte: the compiler cannot see that the file is longer than
    // the shared empty array constData() may point to.
    const auto word = [&](int at) { return int(quint8(file.at(at))) | int(quint8(file.at(at + 1))) << 8; };
    const auto offsetOf = [&](int row) { return word(page + 14 + 2 * row) & 0x1fff; };
    const int rowEnd = page + offsetOf(1);
    const int columns = word(page + offsetOf(2));
    const int mask = rowEnd - (columns + 7) / 8;
    file[mask] = static_cast<char>(file.at(mask) & ~0x02);
}

struct Damage {
    const char* name;
    const char* from; // the good list it is made from
    std::function<void(QByteArray&)> apply;
    const char* result;
};

const char* const kDbaseFormat = "数据格式错误！";
const char* const kAccessFormat = "数据库格式错误！";

const QList<Damage>& damages()
{
    static const QList<Damage> all = {
        {"dbf cut at half", "student.dbf", [](QByteArray& f) { f.truncate(f.size() / 2); }, kDbaseFormat},
        {"dbf cut inside the header", "student.dbf", [](QByteArray& f) { f.truncate(100); }, kDbaseFormat},
        {"dbf count beyond the records", "student.dbf",
         [](QByteArray& f) { setDbfRecordCount(f, dbfRecordCount(f) + 1); }, kDbaseFormat},
        {"dbf count 0x7FFFFFFF", "student.dbf", [](QByteArray& f) { setDbfRecordCount(f, 0x7FFFFFFF); }, kDbaseFormat},
        {"dbf record length 10 more", "student.dbf",
         [](QByteArray& f) { setDbfRecordLength(f, dbfRecordLength(f) + 10); }, kDbaseFormat},
        {"dbf header length 7 more", "student.dbf",
         [](QByteArray& f) { setDbfHeaderLength(f, dbfHeaderLength(f) + 7); }, kDbaseFormat},
        {"dbf header length 7 less", "student.dbf",
         [](QByteArray& f) { setDbfHeaderLength(f, dbfHeaderLength(f) - 7); }, kDbaseFormat},
        {"dbf header length 65535", "student.dbf", [](QByteArray& f) { setDbfHeaderLength(f, 65535); }, kDbaseFormat},
        {"dbf text in the numeric seat", "student.dbf", [](QByteArray& f) { overwriteDbfValue(f, "STU_SEAT", "abc "); },
         kDbaseFormat},
        {"dbf without stu_name", "student.dbf", [](QByteArray& f) { renameDbfField(f, "STU_NAME", "STU_NAMX"); },
         "考生数据导入错误：数据源中没有字段stu_name"},
        {"dbf without stu_pic0", "student.dbf", [](QByteArray& f) { renameDbfField(f, "STU_PIC0", "STU_PICX"); },
         "考生数据导入错误：数据源中没有字段stu_pic0"},
        {"mdb cut at half", "student.mdb", [](QByteArray& f) { f.truncate(f.size() / 2); }, kAccessFormat},
        {"mdb cut at 90 percent", "student.mdb", [](QByteArray& f) { f.truncate(f.size() * 9 / 10); }, kAccessFormat},
        {"mdb cut before the table's rows", "student.mdb",
         [](QByteArray& f) { f.truncate(accessFirstDataPage(f) * kPage); }, kAccessFormat},
        {"mdb cut after the table's first page of rows", "student.mdb",
         [](QByteArray& f) { f.truncate((accessFirstDataPage(f) + 1) * kPage); }, kAccessFormat},
        {"mdb null exam number", "student.mdb", accessNullExamNumber,
         "考生数据导入错误：NOT NULL constraint failed: student.stu_no"},
    };
    return all;
}

TEST(DamagedLists, EachFailsWithItsTextAndTheDatabaseStaysAsItWas)
{
    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
    importtest::ProgramFolder folder;
    // Candidates and sessions already there, overwritten by every run.
    {
        QString message;
        const auto good = rowSourceFor(importtest::listPath(QStringLiteral("student.mdb")), &message);
        ASSERT_TRUE(good);
        ASSERT_EQ(CandidateListImport(folder.db(), view).run(*good, {{1, 30, 1, 3}, QStringLiteral("0801"), false}),
                  QString());
        folder.exec(QStringLiteral("UPDATE student SET stu_name='旧名', stu_status=4 WHERE stu_no='0101002'"));
    }
    const QString databaseFile = folder.tree.databaseFile();
    const QByteArray before = testsupport::readFile(databaseFile);
    ASSERT_FALSE(before.isEmpty());

    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        QByteArray bytes = testsupport::readFile(importtest::listPath(QString::fromUtf8(damage.from)));
        damage.apply(bytes);
        const QString path = folder.dir.filePath(QString::fromUtf8(damage.from));
        testsupport::writeFile(path, bytes);

        view.clearShown();
        view.clearLog();
        QString message;
        const auto source = rowSourceFor(path, &message);
        ASSERT_TRUE(source);
        const QString result =
            CandidateListImport(folder.db(), view).run(*source, {{1, 30, 1, 3}, QStringLiteral("0801"), true});
        EXPECT_EQ(result, QString::fromUtf8(damage.result));
        EXPECT_EQ(view.log(), QString());
        EXPECT_EQ(testsupport::readFile(databaseFile), before);
    }
    EXPECT_EQ(folder.column(QStringLiteral("SELECT stu_name FROM student WHERE stu_no='0101002'")),
              QStringList{QStringLiteral("旧名")});
}

} // namespace
