/*
 * Gives each desk test a throwaway program folder opened from the delivered database, with one
 * exam-site row (unit 3201 on computer 07) and the camera source set in the context's settings.
 * SetUp must run before any helper, because db() and exec() dereference the context it fills
 * without a check. The helpers insert sessions, candidates and photo rows through plain SQL with
 * positional parameters, and child() and writePicture() find widgets by name and write
 * solid-colour images. The temporary directory, the tree built on its path and the context all
 * live as long as the fixture.
 */
#pragma once

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

// A program folder with the delivered database, an exam-site record for
// computer "07" and the test-pattern camera, plus helpers to add sessions,
// candidates and photos.
class DeskFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp means the test body does not run, so no test uses a tree built
        // on an invalid path.
        ASSERT_TRUE(dir.isValid());
        context = testsupport::openDeliveredProgramFolder(tree);
        ASSERT_TRUE(context);
        context->settings.setValue(QStringLiteral("camera/source"), QStringLiteral("pattern"));
        exec("INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES('3201','某考点','07')");
    }

    // Valid only after SetUp has filled context; it is dereferenced without a check.
    core::db::Database& db() { return *context->database; }

    void exec(const char* sql, const QVariantList& params = {})
    {
        // The SQL text is read as UTF-8 so the Chinese literals reach the database intact; params
        // bind in order to the ? placeholders.
        testsupport::exec(db(), QString::fromUtf8(sql), params);
    }

    // Older databases may hold several enabled sessions; the desk lists them all.
    void allowSeveralEnabledSessions() { exec("DROP INDEX IF EXISTS class_one_enabled"); }

    void addSession(const QString& clsNo, bool enabled, const QVariant& startTime = {})
    {
        // cls_name repeats the session number, enabled is stored as 1 or 0, and a default start
        // time binds an empty QVariant.
        exec("INSERT INTO class(cls_no, cls_name, cls_enable, cls_start_time1) VALUES(?,?,?,?)",
             {clsNo, clsNo, enabled ? 1 : 0, startTime});
    }

    // Defaults describe an ordinary unphotographed candidate; the QVariant fields default to empty
    // values for the columns a test may leave unset.
    struct Candidate {
        QString stuNo;
        QString clsNo;
        QString name = QStringLiteral("张三");
        QString sex = QStringLiteral("男");
        QVariant subject = QStringLiteral("计算机");
        QVariant room = QStringLiteral("101");
        QVariant stuPic = {};
        QVariant stuPicDir = {};
        QVariant stuIdNo = {};
        // Chooses stu_status 4 and stu_enabled 1 when true, 1 and 0 when false.
        bool photographed = false;
    };

    void addCandidate(const Candidate& c)
    {
        // Eleven columns, eleven placeholders and eleven values; the value list must keep the
        // column order.
        exec("INSERT INTO student(stu_no, cls_no, stu_name, stu_sex, Exm_Subject, Test_Room, stu_pic, stu_picdir, "
             "stu_id_no, stu_status, stu_enabled) VALUES(?,?,?,?,?,?,?,?,?,?,?)",
             {c.stuNo, c.clsNo, c.name, c.sex, c.subject, c.room, c.stuPic, c.stuPicDir, c.stuIdNo,
              c.photographed ? 4 : 1, c.photographed ? 1 : 0});
    }

    void addCandidate(const QString& stuNo, const QString& clsNo) { addCandidate(Candidate{stuNo, clsNo}); }

    qint64 addPhotoRow(const QString& stuNo, const QString& time, const QString& name)
    {
        // EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a function
        // that returns a value. clipX and clipY are 0 and the stamp columns are left out.
        EXPECT_TRUE(db().exec(
            QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name, clipX, clipY) VALUES(?,?,?,0,0)"),
            {stuNo, time, name}));
        // Read straight after the insert, so it is the id of the row just added.
        return db().lastInsertRowId();
    }

    // The named child of a window; a failure of the test when there is none.
    template <class T>
    static T* child(const QWidget& window, const char* name)
    {
        // findChild searches all descendants by object name; a miss is reported with the name but
        // null is still returned, so callers must not dereference blindly.
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    static void writePicture(const QString& path, const QSize& size, const QColor& colour)
    {
        testsupport::writeFile(path, QByteArray());
        QImage image(size, QImage::Format_RGB888);
        image.fill(colour);
        // A fatal failure here only leaves this helper; the calling test goes on unless it checks
        // for it.
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    }

    // Declared before tree because members are built in declaration order and tree needs the
    // directory's path.
    QTemporaryDir dir;
    core::ProgramTree tree{dir.path()};
    std::unique_ptr<core::AppContext> context;
    core::ScriptedDialogs dialogs;
};
