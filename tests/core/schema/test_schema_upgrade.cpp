/*
 * Tests the schema upgrade run on database files in an older layout. makeDatabase builds every
 * current table, optionally minus one column, without indexes, and addRows fills the later columns
 * with known values. upgradeDatabase is expected to add exactly what is missing, fill existing
 * rows, create indexes, hash plain passwords and record each step in an UpgradeReport. Further
 * tests cover a file that is already current, case-insensitive names and codes, a column whose
 * filling is refused, and a disk that fails each operation in turn, where the upgrade must apply
 * whole or not at all.
 */
#include "core/db/Database.h"
#include "core/schema/Schema.h"
#include "core/schema/SchemaUpgrade.h"
#include "core/security/PasswordHash.h"
#include "support/qt_printers.h"
#include "support/storage/FailingStorage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace core;

namespace {

// A database as an older version left it: every table, less one column.
std::unique_ptr<db::Database> makeDatabase(const QString& path, const QString& missingTable = {},
                                           const QString& missingColumn = {})
{
    // Only tables are created and indexes are left out, so every file built here also looks older
    // on that count.
    QString error;
    auto db = db::Database::create(path, QStringLiteral("key"), &error);
    EXPECT_TRUE(db) << error.toStdString();
    // The loop copies each table, so removing a column changes only this CREATE statement and not
    // the schema definition.
    for (schema::Table table : schema::tables()) {
        // With the default empty names no table matches, which gives a file that is complete apart
        // from its indexes.
        if (table.name == missingTable) {
            table.columns.removeIf([&](const schema::Column& c) { return c.name == missingColumn; });
        }
        EXPECT_TRUE(db->exec(schema::createTableStatement(table))) << db->lastError().toStdString();
    }
    return db;
}

// Rows whose values the upgrade must leave alone, written without the
// column under test (its value is whatever the file had).
void addRows(db::Database& db, const QString& missingColumn)
{
    // One row per table, so valueOf, which reads the first row, reads this one.
    ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO student(stu_no, stu_name) VALUES('0101001', '张三')")));
    ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO photo(stu_no, photo_name) VALUES('0101001', '1-00000001.jpg')")));
    ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO unit(examunit_no) VALUES('0101')")));
    const struct {
        const char* column;
        const char* update;
    } presets[] = {
        {"DefaultSim", "UPDATE unit SET DefaultSim=75"},
        {"Similarity", "UPDATE photo SET Similarity=88"},
        {"Mark_Similarity", "UPDATE photo SET Mark_Similarity='m'"},
        {"Explain", "UPDATE student SET Explain='note'"},
        {"Exm_Subject", "UPDATE student SET Exm_Subject='数学'"},
        {"PhotoMark", "UPDATE student SET PhotoMark='123'"},
        {"Test_Room", "UPDATE student SET Test_Room='01'"},
    };
    // The missing column cannot be updated, so its preset is skipped and its value afterwards
    // comes from the upgrade's filling alone.
    for (const auto& preset : presets) {
        if (missingColumn != QLatin1String(preset.column)) {
            ASSERT_TRUE(db.exec(QString::fromUtf8(preset.update))) << preset.column;
        }
    }
}

// Reads the first value of the column with both names bracket-quoted; the tests keep one row per
// table.
QVariant valueOf(db::Database& db, const QString& table, const QString& column)
{
    return db.scalar(QStringLiteral("SELECT [%1] FROM [%2]").arg(column, table));
}

struct MissingColumn {
    const char* table;
    const char* column;
    QVariant filled; // the value existing rows get
};

// Runs once per later column listed below, each time on a file that lacks just that column.
class UpgradeAddsMissingColumn : public ::testing::TestWithParam<MissingColumn> {};

TEST_P(UpgradeAddsMissingColumn, AddsOnlyThatColumnAndKeepsOtherValues)
{
    const MissingColumn& c = GetParam();
    QTemporaryDir dir;
    auto db = makeDatabase(dir.filePath(QStringLiteral("StuDB.dat")), QString::fromLatin1(c.table),
                           QString::fromLatin1(c.column));
    addRows(*db, QString::fromLatin1(c.column));

    const schema::UpgradeReport report = schema::upgradeDatabase(*db);
    // The report names the added column as table.column, e.g. unit.DefaultSim, and nothing else.
    EXPECT_EQ(report.addedColumns, QStringList{QStringLiteral("%1.%2").arg(c.table, c.column)});
    // Existing rows get the column's filling: 60 for DefaultSim, 0 for Similarity and an empty
    // string for the text columns.
    EXPECT_EQ(valueOf(*db, QString::fromLatin1(c.table), QString::fromLatin1(c.column)), c.filled);

    // Values of the other later columns are untouched.
    const struct {
        const char* table;
        const char* column;
        QVariant value;
    } kept[] = {
        {"unit", "DefaultSim", QVariant(qlonglong(75))},
        {"photo", "Similarity", QVariant(qlonglong(88))},
        {"photo", "Mark_Similarity", QVariant(QStringLiteral("m"))},
        {"student", "Explain", QVariant(QStringLiteral("note"))},
        {"student", "Exm_Subject", QVariant(QStringLiteral("数学"))},
        {"student", "PhotoMark", QVariant(QStringLiteral("123"))},
        {"student", "Test_Room", QVariant(QStringLiteral("01"))},
    };
    // The column under test is skipped, since its value is the filling checked above.
    for (const auto& k : kept) {
        if (QLatin1String(k.column) != QLatin1String(c.column)) {
            EXPECT_EQ(valueOf(*db, QString::fromLatin1(k.table), QString::fromLatin1(k.column)), k.value) << k.column;
        }
    }

    // A second start changes nothing.
    EXPECT_TRUE(schema::upgradeDatabase(*db).addedColumns.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EachLaterColumn, UpgradeAddsMissingColumn,
                         ::testing::Values(MissingColumn{"student", "Exm_Subject", QVariant(QString())},
                                           MissingColumn{"student", "PhotoMark", QVariant(QString())},
                                           MissingColumn{"student", "Test_Room", QVariant(QString())},
                                           MissingColumn{"student", "Explain", QVariant(QString())},
                                           MissingColumn{"unit", "DefaultSim", QVariant(qlonglong(60))},
                                           MissingColumn{"photo", "Similarity", QVariant(qlonglong(0))},
                                           MissingColumn{"photo", "Mark_Similarity", QVariant(QString())}));

TEST(SchemaUpgrade, CurrentFileIsLeftAsItIs)
{
    QTemporaryDir dir;
    auto db = makeDatabase(dir.filePath(QStringLiteral("StuDB.dat")));
    // Indexes are created too, so the file is fully current before the upgrade runs.
    for (const QString& index : schema::indexStatements())
        ASSERT_TRUE(db->exec(index));
    addRows(*db, QString());
    // The SQL of every table and index, ordered by name, is the snapshot compared afterwards; any
    // added column or index would change it.
    const auto before = db->query(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name"));

    const schema::UpgradeReport report = schema::upgradeDatabase(*db);
    EXPECT_TRUE(report.addedColumns.isEmpty());
    EXPECT_EQ(db->query(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name"))->values, before->values);
    // The preset 75 survives, so existing values are not reset to the default 60.
    EXPECT_EQ(valueOf(*db, QStringLiteral("unit"), QStringLiteral("DefaultSim")), QVariant(qlonglong(75)));
}

// A file of an older version gets the indexes of this one (the head counts
// read theirs every second).
TEST(SchemaUpgrade, OldFileGetsEveryIndex)
{
    QTemporaryDir dir;
    auto db = makeDatabase(dir.filePath(QStringLiteral("StuDB.dat")));
    addRows(*db, QString());
    EXPECT_TRUE(schema::upgradeDatabase(*db).failures.isEmpty());
    // All three indexes must exist afterwards, although makeDatabase created none of them.
    for (const char* index : {"student_status", "student_cls_no", "photo_stu_no"}) {
        const auto rows = db->query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?"),
                                    {QString::fromLatin1(index)});
        ASSERT_TRUE(rows);
        EXPECT_FALSE(rows->isEmpty()) << index;
    }
}

TEST(SchemaUpgrade, HashesPlainPasswordsInPlace)
{
    PasswordHash::setIterations(1000); // the strength is not what this test is about
    QTemporaryDir dir;
    auto db = makeDatabase(dir.filePath(QStringLiteral("StuDB.dat")));
    const QString hashed = PasswordHash::make(QStringLiteral("kept"), 1000);
    // Three rows: a plain password with blanks and capitals, a hash that must stay as it is, and a
    // NULL with nothing to hash.
    ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO users(user_no, user_password) VALUES('a', ' Plain ')")));
    ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO users(user_no, user_password) VALUES('b', ?)"), {hashed}));
    ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO users(user_no, user_password) VALUES('c', NULL)")));

    // Only the plain row counts.
    EXPECT_EQ(schema::upgradeDatabase(*db).hashedPasswords, 1);
    const QString a = db->scalar(QStringLiteral("SELECT user_password FROM users WHERE user_no='a'")).toString();
    // The stored hash matches the trimmed lower-case form, since verification ignores case and
    // surrounding blanks.
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("plain"), a));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT user_password FROM users WHERE user_no='b'")).toString(), hashed);
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT user_password FROM users WHERE user_no='c'")).isNull());
    // A second run finds no plain password left and hashes nothing.
    EXPECT_EQ(schema::upgradeDatabase(*db).hashedPasswords, 0);
}

TEST(SchemaUpgrade, NamesAddressColumnsWithoutRegardToCase)
{
    QTemporaryDir dir;
    auto db = makeDatabase(dir.filePath(QStringLiteral("StuDB.dat")));
    addRows(*db, QString());
    // Table and column names are written in cases other than the schema's; SQLite matches
    // identifiers without regard to case.
    ASSERT_TRUE(
        db->exec(QStringLiteral("UPDATE STUDENT SET upbmupload='1' WHERE STU_NO=?"), {QStringLiteral("0101001")}));
    EXPECT_EQ(valueOf(*db, QStringLiteral("student"), QStringLiteral("upBMUpload")).toString(), QStringLiteral("1"));
    // The row was inserted without naming this column, so it reads the column's default '0'.
    EXPECT_EQ(valueOf(*db, QStringLiteral("student"), QStringLiteral("uploaded")).toString(), QStringLiteral("0"));
    // Codes compare without regard to case, as the system's data expects.
    ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO student(stu_no) VALUES('A0102')")));
    // The count of 1 holds only if stu_no compares without case, so that 'a0102' finds 'A0102'.
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT count(*) FROM student WHERE stu_no=?"), {QStringLiteral("a0102")}).toInt(),
        1);
}

bool hasColumn(db::Database& db, const QString& table, const QString& column)
{
    const auto rows = db.query(QStringLiteral("PRAGMA table_info([%1])").arg(table));
    EXPECT_TRUE(rows.has_value()) << db.lastError().toStdString();
    // If the query fails, the EXPECT above records it and the empty row list makes the answer
    // false.
    for (const QVariantList& row : rows.value_or(db::Rows()).values) {
        if (row.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A column whose filling fails is not added half: the next start adds and
// fills it. Every failure is in the report; the other steps still run.
TEST(SchemaUpgrade, AColumnIsAddedWithItsFillingOrNotAtAllAndFailuresAreReported)
{
    QTemporaryDir dir;
    auto db =
        makeDatabase(dir.filePath(QStringLiteral("StuDB.dat")), QStringLiteral("unit"), QStringLiteral("DefaultSim"));
    addRows(*db, QStringLiteral("DefaultSim"));
    // The student table is replaced by one without the later columns and its rows are moved to
    // student_old, so the upgrade has four columns to add there.
    ASSERT_TRUE(db->exec(QStringLiteral("ALTER TABLE student RENAME TO student_old")));
    ASSERT_TRUE(
        db->exec(QStringLiteral("CREATE TABLE student(stu_no TEXT, cls_no TEXT, stu_id_no TEXT, stu_status INTEGER)")));
    // The trigger aborts any UPDATE on unit, so filling the newly added DefaultSim fails.
    ASSERT_TRUE(db->exec(QStringLiteral(
        "CREATE TRIGGER refuse_fill BEFORE UPDATE ON unit BEGIN SELECT RAISE(ABORT, 'unit is locked'); END")));

    const schema::UpgradeReport refused = schema::upgradeDatabase(*db);
    // The four student columns are added in this order even though the unit step fails.
    EXPECT_EQ(refused.addedColumns,
              (QStringList{"student.Exm_Subject", "student.PhotoMark", "student.Test_Room", "student.Explain"}));
    ASSERT_EQ(refused.failures.size(), 1) << refused.failures.join(u'|').toStdString();
    // The failure starts with table.column and carries the database's message from the trigger.
    EXPECT_TRUE(refused.failures[0].startsWith(QStringLiteral("unit.DefaultSim: ")))
        << refused.failures[0].toStdString();
    EXPECT_TRUE(refused.failures[0].contains(QStringLiteral("unit is locked"))) << refused.failures[0].toStdString();
    // The column is not left behind unfilled: adding it was undone along with the failed filling.
    EXPECT_FALSE(hasColumn(*db, QStringLiteral("unit"), QStringLiteral("DefaultSim")));

    ASSERT_TRUE(db->exec(QStringLiteral("DROP TRIGGER refuse_fill")));
    // Without the trigger, the next run adds the column and fills the existing row with 60.
    const schema::UpgradeReport next = schema::upgradeDatabase(*db);
    EXPECT_EQ(next.addedColumns, QStringList{QStringLiteral("unit.DefaultSim")});
    EXPECT_TRUE(next.failures.isEmpty()) << next.failures.join(u'|').toStdString();
    EXPECT_EQ(valueOf(*db, QStringLiteral("unit"), QStringLiteral("DefaultSim")), QVariant(qlonglong(60)));
}

// Whichever write the disk refuses, the file stays as it was and the report
// names the failure and nothing added.
TEST(SchemaUpgrade, OnAFailingDiskTheUpgradeIsWholeOrNothing)
{
    testsupport::FailingStorage disk;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("StuDB.dat"));
    // Builds the old file (photo without Similarity) and closes it at once, so every run reopens
    // it from disk.
    makeDatabase(path, QStringLiteral("photo"), QStringLiteral("Similarity")).reset();

    QString error;
    std::unique_ptr<db::Database> db;
    schema::UpgradeReport report;
    // The first callback opens the file and upgrades it; the second reopens it and checks the
    // result, and is told whether that run hit an injected failure.
    const int failures = disk.failEachOperationInTurn(
        [&] {
            db = db::Database::open(path, QStringLiteral("key"), &error);
            ASSERT_TRUE(db) << error.toStdString();
            report = schema::upgradeDatabase(*db);
        },
        [&](bool failed) {
            db.reset();
            db = db::Database::open(path, QStringLiteral("key"), &error);
            ASSERT_TRUE(db) << error.toStdString();
            // The column is present exactly when the run saw no failure; a failed run leaves the
            // file as it was.
            EXPECT_EQ(hasColumn(*db, QStringLiteral("photo"), QStringLiteral("Similarity")), !failed);
            if (!failed) {
                EXPECT_EQ(report.addedColumns, QStringList{QStringLiteral("photo.Similarity")});
                return;
            }
            EXPECT_FALSE(report.failures.isEmpty());
            EXPECT_TRUE(report.addedColumns.isEmpty());
        });
    // More than two injected failures must have passed through the checks above.
    EXPECT_GT(failures, 2);
}

} // namespace
