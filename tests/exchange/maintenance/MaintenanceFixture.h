/*
 * Gives each test its own temporary folder, laid out as a delivered program folder and opened
 * through the start-up path. Helpers add sessions (class rows), candidates (one student, photo and
 * status row each) and files under data/. SetUp must succeed before any helper runs, because db()
 * dereferences the context it creates. dataFiles and tableDump turn the data folder and the
 * database into snapshots that can be compared, so a test takes one before an action and compares
 * it with one taken after.
 */
#pragma once

#include "core/db/Database.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A delivered program folder, opened as start-up opens it, with helpers
// that fill sessions, candidates, their records and their photo files.
class MaintenanceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A null context here ends the test at the next assertion, before db() could dereference
        // it.
        context = testsupport::openDeliveredProgramFolder(tree);
        ASSERT_TRUE(context);
    }

    core::db::Database& db() { return *context->database; }

    void exec(const QString& sql, const QVariantList& params = {}) { testsupport::exec(db(), sql, params); }

    // An invalid scalar marks the test failed but returns 0, so the test goes on and later checks
    // still report.
    qint64 count(const QString& sql, const QVariantList& params = {})
    {
        const QVariant value = db().scalar(sql, params);
        EXPECT_TRUE(value.isValid()) << db().lastError().toStdString();
        return value.toLongLong();
    }

    void addSession(const QString& clsNo, bool enabled = false)
    {
        exec(QStringLiteral("INSERT INTO class(cls_no, cls_name, cls_enable) VALUES(?,?,?)"),
             {clsNo, clsNo, enabled ? 1 : 0});
    }

    // A candidate with a photo record and a verdict-log row.
    void addCandidate(const QString& stuNo, const QString& clsNo, const QVariant& stuPic = {},
                      const QVariant& stuPicDir = {}, const QVariant& stuIdNo = {})
    {
        exec(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_status, stu_pic, stu_picdir, stu_id_no) "
                            "VALUES(?,?,'考生',0,?,?,?)"),
             {stuNo, clsNo, stuPic, stuPicDir, stuIdNo});
        // Each candidate gets exactly one photo row and one status row, so a session with two
        // candidates has five rows in all, counting its class row.
        exec(QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name) VALUES(?,'2026-12-14 09:00:00',?)"),
             {stuNo, stuNo + QStringLiteral(".jpg")});
        exec(QStringLiteral("INSERT INTO status(stu_no, stu_status, stu_laststatus, users_no, user_name) "
                            "VALUES(?,'0','4','u1','甲')"),
             {stuNo});
    }

    QString dataPath(const QString& relative) const { return dir.path() + QStringLiteral("/data/") + relative; }

    // The content is the given bytes followed by the relative path, so writeData("pic/A1.jpg")
    // stores "photopic/A1.jpg" and no two files are alike; a moved or swapped file shows in a
    // dataFiles comparison.
    void writeData(const QString& relative, const QByteArray& bytes = "photo")
    {
        testsupport::writeFile(dataPath(relative), bytes + relative.toUtf8());
    }

    bool exists(const QString& relative) const { return QFileInfo::exists(dataPath(relative)); }

    // Every file under data/ (the database aside) with its content.
    QMap<QString, QByteArray> dataFiles() const
    {
        QMap<QString, QByteArray> files;
        // Only files are listed, so an emptied folder leaves no trace; tests check folders with
        // exists or isDir instead.
        QDirIterator it(dataPath(QString()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The database file changes with every write, so it is left out by name; keys are
            // paths relative to data/.
            if (!path.endsWith(QStringLiteral("StuDB.dat")))
                files.insert(QDir(dataPath(QString())).relativeFilePath(path), testsupport::readFile(path));
        }
        return files;
    }

    // Every row of the tables a cleanup touches, and of the rest, as text.
    QStringList tableDump(core::db::Database& database)
    {
        QStringList lines;
        // Ordering by type and name keeps the dump stable, and the schema text is kept, so an
        // added or dropped trigger or index also shows.
        const auto tables = database.query(
            QStringLiteral("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY type, name"));
        EXPECT_TRUE(tables) << database.lastError().toStdString();
        if (!tables)
            return lines;
        for (int t = 0; t < tables->size(); ++t) {
            const QString name = tables->value(t, QStringLiteral("name")).toString();
            lines << tables->value(t, QStringLiteral("sql")).toString();
            if (!tables->value(t, QStringLiteral("sql")).toString().startsWith(QStringLiteral("CREATE TABLE")))
                continue;
            const auto rows = database.query(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(name));
            EXPECT_TRUE(rows) << database.lastError().toStdString();
            for (const QVariantList& row : rows.value_or(core::db::Rows{}).values) {
                QStringList cells;
                for (const QVariant& cell : row)
                    cells << (cell.isNull() ? QStringLiteral("<null>") : cell.toString());
                lines << name + QStringLiteral(": ") + cells.join(u'|');
            }
        }
        lines << QStringLiteral("user_version=") + database.scalar(QStringLiteral("PRAGMA user_version")).toString();
        return lines;
    }

    QTemporaryDir dir;
    // tree is built from dir.path() during member initialisation, which works only because dir is
    // declared first.
    core::ProgramTree tree{dir.path()};
    std::unique_ptr<core::AppContext> context;
    core::ScriptedDialogs dialogs;
};
