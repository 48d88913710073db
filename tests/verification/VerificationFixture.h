/*
 * SetUp opens the delivered program folder in a temporary directory and records user u07 as logged
 * in. The accessors then reach the database, the data environment, its candidate list and the
 * rsComxzks recordset, all of that one context. The add helpers write rows straight into the
 * database and pictures into the folder's data tree. logRows reads a candidate's verdict log back,
 * and stampIntact checks one row's stamps with constants read from the folder's settings.
 */
#pragma once

#include "core/db/Database.h"
#include "core/environment/DataEnvironment.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "core/stamps/RecordStamps.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"
#include "verification/CandidateList.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A delivered program folder with an operator logged in, and helpers that
// add sessions, candidates, photo records and photo files.
class VerificationFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        context = testsupport::openDeliveredProgramFolder(tree);
        ASSERT_TRUE(context);
        context->loginUserNo = QStringLiteral("u07");
        context->loginUserName = QStringLiteral("审核员甲");
    }

    core::db::Database& db() { return *context->database; }
    core::env::DataEnvironment& env() { return *context->dataEnvironment; }
    verification::CandidateList& list() { return verification::CandidateList::of(env()); }
    core::env::Recordset& rsComxzks() { return env().rsComxzks(); }

    void exec(const QString& sql, const QVariantList& params = {}) { testsupport::exec(db(), sql, params); }

    QVariant scalar(const QString& sql, const QVariantList& params = {})
    {
        return testsupport::scalar(db(), sql, params);
    }

    // Databases made before the one-session rule may hold several.
    void addSession(const QString& clsNo, bool enabled = true)
    {
        // The index is dropped before every insert, and IF EXISTS makes repeated calls harmless.
        exec(QStringLiteral("DROP INDEX IF EXISTS class_one_enabled"));
        // enabled is stored as 1 or 0.
        exec(QStringLiteral("INSERT INTO class(cls_no, cls_name, cls_enable) VALUES(?,?,?)"),
             {clsNo, clsNo, enabled ? 1 : 0});
    }

    struct Candidate {
        QString stuNo;
        QString clsNo = QStringLiteral("01");
        QString name = QStringLiteral("张三");
        // Defaults that a test overrides per candidate; a null QVariant is stored as NULL.
        QVariant status = 4;
        QVariant seat = 1;
        QVariant room = QStringLiteral("101");
        QVariant subject = QStringLiteral("计算机");
        QVariant stuPic = {};
        QVariant stuPicDir = {};
        QVariant stuIdNo = {};
    };

    void addCandidate(const Candidate& c)
    {
        // Columns not listed, such as stu_enabled and exm_no, take the table's defaults; Explain
        // is stored as an empty string.
        exec(
            QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_sex, stu_status, stu_seat, Test_Room, "
                           "Exm_Subject, stu_pic, stu_picdir, stu_id_no, Explain) VALUES(?,?,?,'男',?,?,?,?,?,?,?,'')"),
            {c.stuNo, c.clsNo, c.name, c.status, c.seat, c.room, c.subject, c.stuPic, c.stuPicDir, c.stuIdNo});
    }

    // A photo record; clip positions in twips (an invalid one stores Null).
    qint64 addPhoto(const QString& stuNo, const QString& name, const QVariant& clipX = 720.0,
                    const QVariant& clipY = 240.0, const QString& time = QStringLiteral("2026-12-14 09:00:00"))
    {
        // EXPECT, not ASSERT, so the helper still goes on to return a row id after a failed
        // insert.
        EXPECT_TRUE(db().exec(
            QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name, clipX, clipY) VALUES(?,?,?,?,?)"),
            {stuNo, time, name, clipX, clipY}))
            << db().lastError().toStdString();
        return db().lastInsertRowId();
    }

    static void writePicture(const QString& path, const QSize& size, const QColor& colour = Qt::darkCyan)
    {
        // Writing an empty file first makes the parent folders, which QImage::save does not
        // create.
        testsupport::writeFile(path, QByteArray());
        QImage image(size, QImage::Format_RGB888);
        image.fill(colour);
        // With no format given, QImage::save picks one from the suffix, so the path needs an image
        // suffix such as .jpg or .png.
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    }

    QString dataPath(const QString& relative) const { return dir.path() + QStringLiteral("/data/") + relative; }

    // The verdict-log rows of a candidate, oldest first.
    core::db::Rows logRows(const QString& stuNo)
    {
        auto rows = db().query(QStringLiteral("SELECT stu_status, stu_laststatus, users_no, user_name, sta_modi_time, "
                                              "stamp1, stamp2 FROM status WHERE stu_no=? ORDER BY sta_id"),
                               {stuNo});
        EXPECT_TRUE(rows) << db().lastError().toStdString();
        // A failed query gives an empty Rows after the EXPECT, so callers see an empty log.
        return rows.value_or(core::db::Rows{});
    }

    // Whether the stamp of a verdict-log row proves it.
    bool stampIntact(const QString& stuNo, const core::db::Rows& rows, int row)
    {
        // Read from the settings on each call; without them the row counts as not intact.
        const auto constants = core::StampConstants::fromSettings(context->settings);
        if (!constants)
            return false;
        core::CEncrypt encrypt(*constants);
        // A missing stamp1 or stamp2 counts as a failed check, not as intact.
        const auto check =
            core::StatusStamp::check(encrypt, stuNo, rows.value(row, QStringLiteral("stu_status")).toString(),
                                     rows.value(row, QStringLiteral("stamp1")).toString(),
                                     rows.value(row, QStringLiteral("stamp2")).toString(), core::MissingStamp::Fails);
        // Any result other than Intact gives false.
        return check == core::StampCheck::Intact;
    }

    // Declared before tree, which takes dir.path(). It is destroyed after context, so the database
    // closes before the temporary folder goes.
    QTemporaryDir dir;
    core::ProgramTree tree{dir.path()};
    std::unique_ptr<core::AppContext> context;
    core::ScriptedDialogs dialogs;
};
