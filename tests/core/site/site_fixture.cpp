/*
 * Implements the SiteTest fixture. One temporary delivered program folder and its AppContext are
 * opened per test suite and kept in file-local statics, and SetUp resets the shared database to
 * the delivered rows before each test. The administrator row and password read at suite start are
 * what SetUp writes back, so a test that changes users does not affect the next one.
 */
#include "core/site/site_fixture.h"

#include "support/program/ProgramFolder.h"

namespace sitetest {

namespace {
std::unique_ptr<QTemporaryDir> s_dir;
std::unique_ptr<core::AppContext> s_context;
QString s_adminPassword;
QVariantList s_adminRow;
} // namespace

void SiteTest::SetUpTestSuite()
{
    s_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(s_dir->isValid());
    const core::ProgramTree tree(s_dir->path());
    s_context = testsupport::openDeliveredProgramFolder(tree, &s_adminPassword);
    ASSERT_TRUE(s_context);
    // The delivered folder must hold exactly one user; its row is saved so SetUp can insert it
    // again.
    const auto admin = s_context->database->query(QStringLiteral("SELECT * FROM users"));
    ASSERT_TRUE(admin && admin->size() == 1);
    s_adminRow = admin->values.first();
}

void SiteTest::TearDownTestSuite()
{
    // The context, which holds the database opened inside the folder, is released before the
    // folder is removed.
    s_context.reset();
    s_dir.reset();
}

void SiteTest::SetUp()
{
    ASSERT_TRUE(s_context);
    // Only these tables are emptied; any other table keeps what earlier tests in the suite wrote.
    for (const char* table : {"student", "class", "unit", "users", "exam", "ExamArea"})
        exec(QStringLiteral("DELETE FROM [%1]").arg(QLatin1String(table)));
    exec(QStringLiteral(
        "INSERT INTO exam(exm_no, exm_name, exm_status) VALUES('2026A','上半年',1),('2026B','下半年',0)"));
    exec(QStringLiteral(
        "INSERT INTO ExamArea(areano, areaname, enabled) VALUES('3201','南京考区',1),('3202','无锡考区',0)"));
    // An INSERT without a column list relies on SELECT * having returned the values in the table's
    // column order.
    exec(QStringLiteral("INSERT INTO users VALUES(%1)").arg(core::db::Database::placeholders(s_adminRow.size())),
         s_adminRow);
    s_context->loginUserNo = QStringLiteral("system");
    s_context->loginUserName = QStringLiteral("系统管理员");
}

core::AppContext& SiteTest::context()
{
    return *s_context;
}

core::db::Database& SiteTest::db()
{
    return *s_context->database;
}

QString SiteTest::adminPassword()
{
    return s_adminPassword;
}

void SiteTest::exec(const QString& sql, const QVariantList& params)
{
    testsupport::exec(db(), sql, params);
}

QStringList SiteTest::column(const QString& sql, const QVariantList& params)
{
    QStringList values;
    const auto rows = db().query(sql, params);
    EXPECT_TRUE(rows) << sql.toStdString() << ": " << db().lastError().toStdString();
    // On a failed query the test is marked failed and an empty list is returned.
    if (rows) {
        for (const QVariantList& row : rows->values)
            values.append(row.value(0).toString());
    }
    return values;
}

void SiteTest::addSession(const QString& clsNo, int candidates, bool enabled)
{
    // The session name is the last two characters of its code.
    exec(QStringLiteral("INSERT INTO class(cls_no, cls_name, cls_enable) VALUES(?,?,?)"),
         {clsNo, clsNo.right(2), enabled ? 1 : 0});
    // Candidate numbers append a three-digit index to the session code, e.g. session 0101 with i =
    // 7 gives 0101007; every candidate gets status 1.
    for (int i = 0; i < candidates; ++i)
        exec(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_status) VALUES(?,?,1)"),
             {clsNo + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), clsNo});
}

} // namespace sitetest
