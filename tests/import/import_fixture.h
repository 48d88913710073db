#pragma once

// A program folder with the delivered main database, this site's unit row
// and an exam, for the import tests.

#include "core/db/Database.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace importtest {

inline QString listPath(const QString& name)
{
    return testsupport::dataPath(QStringLiteral("import/") + name);
}

inline QString photosFolder()
{
    return testsupport::dataPath(QStringLiteral("import/photos")) + u'/';
}

class ProgramFolder {
public:
    explicit ProgramFolder(const QString& siteCode = QStringLiteral("K1"))
    {
        context = testsupport::openDeliveredProgramFolder(tree);
        if (!context)
            return;
        exec(QStringLiteral("INSERT INTO unit (examunit_no, examunit_name) VALUES (?, '第一考点')"), {siteCode});
        exec(QStringLiteral("INSERT INTO exam (exm_no, exm_name, exm_status) VALUES ('0801', '2008年上半年考试', 0)"));
    }

    core::db::Database& db() { return *context->database; }

    // Empties what an import writes and sets the site code, so one folder
    // serves a table of cases.
    void reset(const QString& siteCode)
    {
        exec(QStringLiteral("DELETE FROM student"));
        exec(QStringLiteral("DELETE FROM class"));
        exec(QStringLiteral("UPDATE unit SET examunit_no=?"), {siteCode});
    }

    // One row as text, for before/after comparisons.
    QString row(const QString& table, const QString& where)
    {
        const auto rows = db().query(QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, where));
        QString text;
        for (const QVariantList& values : rows->values) {
            for (const QVariant& value : values)
                text += (value.isNull() ? QStringLiteral("<null>") : value.toString()) + u'|';
        }
        return text;
    }

    void exec(const QString& sql, const QVariantList& params = {}) { testsupport::exec(db(), sql, params); }

    // One column of the rows a query returns, as text (Null as "<null>").
    QStringList column(const QString& sql, const QVariantList& params = {})
    {
        QStringList values;
        const auto rows = db().query(sql, params);
        EXPECT_TRUE(rows.has_value()) << db().lastError().toStdString();
        if (rows) {
            for (const QVariantList& row : rows->values)
                values.append(row.at(0).isNull() ? QStringLiteral("<null>") : row.at(0).toString());
        }
        return values;
    }

    // Every row of the tables an import writes, for before/after comparisons.
    QString dump()
    {
        QString text;
        for (const QString& table : {QStringLiteral("class"), QStringLiteral("student")}) {
            const auto rows = db().query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
            for (const QVariantList& row : rows->values) {
                for (const QVariant& value : row)
                    text += (value.isNull() ? QStringLiteral("<null>") : value.toString()) + u'|';
                text += u'\n';
            }
        }
        return text;
    }

    // Every file under data/pic, relative, sorted.
    QStringList picFiles() const
    {
        QStringList files;
        QDirIterator it(tree.picDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(tree.picDir()).relativeFilePath(it.next()));
        files.sort();
        return files;
    }

    QTemporaryDir dir;
    core::ProgramTree tree{dir.path()};
    std::unique_ptr<core::AppContext> context;
};

} // namespace importtest
