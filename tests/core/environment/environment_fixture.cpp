/*
 * Builds one temporary program folder and start-up context for the whole test suite, kept in two
 * file-scope pointers, and gives each test a new DataEnvironment over that context's database with
 * the student, photo, status and class tables emptied. SetUpTestSuite must run before any call to
 * db(), because db() dereferences the context without checking it. SetUp reopens the connection if
 * an earlier test closed it. Each add helper inserts one row, fills the columns the tests do not
 * vary with fixed values, and fails the current test on any SQL error.
 */
#include "core/environment/environment_fixture.h"

#include "core/shell/ui/Startup.h"
#include "support/program/ProgramFolder.h"

#include <QTemporaryDir>

namespace {
// Owned here and freed in TearDownTestSuite. The context is opened from this folder, so the
// context is deleted first and the folder after it.
QTemporaryDir* programDir = nullptr;
core::AppContext* context = nullptr;
} // namespace

void EnvironmentTest::SetUpTestSuite()
{
    programDir = new QTemporaryDir;
    ASSERT_TRUE(programDir->isValid());
    core::ProgramTree tree(programDir->path());
    // release() moves ownership into the file-scope pointer, so the context outlives this function
    // and serves every test of the suite.
    context = testsupport::openDeliveredProgramFolder(tree).release();
    ASSERT_NE(context, nullptr);
}

void EnvironmentTest::TearDownTestSuite()
{
    delete context;
    context = nullptr;
    delete programDir;
    programDir = nullptr;
}

core::db::Database& EnvironmentTest::db()
{
    return *context->database;
}

void EnvironmentTest::SetUp()
{
    ASSERT_NE(context, nullptr);
    // A test may close the shared connection, as the close-and-reopen test does. Reopening here
    // stops later tests from starting on a closed database.
    if (!db().isOpen()) {
        ASSERT_TRUE(db().reopen(nullptr));
    }
    // Emptying the tables lets the suite keep one program folder while each test sees only the
    // rows it adds.
    ASSERT_TRUE(db().execScript(
        QStringLiteral("DELETE FROM student; DELETE FROM photo; DELETE FROM status; DELETE FROM class;")))
        << db().lastError().toStdString();
    // Each test gets a new environment, so an open recordset or a replaced command text from an
    // earlier test does not carry over.
    env = std::make_unique<core::env::DataEnvironment>(db());
}

void EnvironmentTest::TearDown()
{
    env.reset();
}

void EnvironmentTest::addClass(const QString& clsNo, bool enabled)
{
    // The session name is built from the number between two fixed strings. cls_enable is stored as
    // 1 or 0.
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO class (cls_no, cls_name, cls_enable) VALUES (?, ?, ?)"),
                          {clsNo, QStringLiteral("第") + clsNo + QStringLiteral("场"), enabled ? 1 : 0}))
        << db().lastError().toStdString();
}

void EnvironmentTest::addStudent(const QString& stuNo, const QString& clsNo, const QString& name, int status)
{
    // An empty name becomes a fixed prefix followed by stuNo. Explain starts as an empty string
    // rather than NULL, which is why later reads of it compare equal to QString().
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO student (stu_no, cls_no, stu_name, stu_status, Explain) "
                                         "VALUES (?, ?, ?, ?, '')"),
                          {stuNo, clsNo, name.isEmpty() ? QStringLiteral("考生") + stuNo : name, status}))
        << db().lastError().toStdString();
}

void EnvironmentTest::addPhoto(int photoId, const QString& stuNo, const QString& time, const QString& name)
{
    // clipX and clipY are always 150 and 300. The photo test reads clipY back as 300.
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO photo (photo_id, stu_no, photo_time, photo_name, clipX, clipY) "
                                         "VALUES (?, ?, ?, ?, 150, 300)"),
                          {photoId, stuNo, time, name}))
        << db().lastError().toStdString();
}

void EnvironmentTest::addStatus(const QString& stuNo, const QVariant& status, const QVariant& lastStatus)
{
    // The user columns and the modification time are fixed. Only the two verdict codes vary, and
    // either one may be a null QVariant.
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO status (stu_no, stu_status, stu_laststatus, users_no, user_name, "
                                         "sta_modi_time) VALUES (?, ?, ?, 'SYSTEM', '管理员', '2026-03-01 09:00:00')"),
                          {stuNo, status, lastStatus}))
        << db().lastError().toStdString();
}

QStringList EnvironmentTest::column(const core::env::Recordset& rs, const QString& field)
{
    QStringList values;
    // valueAt reads by row number, so this leaves the recordset's current position and its
    // moveComplete signal untouched.
    const int index = rs.fieldIndex(field);
    for (int row = 0; row < rs.recordCount(); ++row)
        values.append(rs.valueAt(row, index).toString());
    return values;
}
