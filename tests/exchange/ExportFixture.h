#pragma once

#include "core/db/Database.h"
#include "core/schema/Schema.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "core/stamps/RecordStamps.h"
#include "exchange/ExportRun.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// What an export showed, without windows; its questions are answered from
// a queue (Yes when it is empty, as an unanswered scripted box). Each box
// records what was on the screen and in the work folder when it appeared.
class RecordingView : public exchange::ExportView {
public:
    explicit RecordingView(QString workFolder)
        : m_workFolder(std::move(workFolder))
    {
    }

    void showMessage(const QString& text, Notice notice) override { record(text, notice, false); }
    bool confirm(const QString& question) override
    {
        record(question, Notice::Information, true);
        return answers.isEmpty() || answers.takeFirst();
    }
    void appendLog(const QString& line) override { log.append(line); }
    void advanceProgress() override { ++progress; }
    void showBusy(const QString& prompt) override
    {
        busy.append(prompt);
        m_busyShown = true;
    }
    void closeBusy() override
    {
        busy.append(QStringLiteral("closed"));
        m_busyShown = false;
    }
    bool openFolder(const QString& path) override
    {
        opened.append(path);
        return folderOpens;
    }

    // The boxes with an OK button that appeared over the busy window or
    // beside what the run left in the work folder: none should.
    QStringList boxesBeforeTheRunEnded() const
    {
        QStringList early;
        for (const Box& box : boxes) {
            if (!box.question && (box.overBusy || box.workFolderFull))
                early.append(box.text);
        }
        return early;
    }

    struct Box {
        QString text;
        Notice notice;
        bool question;
        bool overBusy;       // the busy window was still shown
        bool workFolderFull; // the work folder still held something
    };
    QList<Box> boxes;
    QList<bool> answers;
    bool folderOpens = true;
    QStringList log;
    int progress = 0;
    QStringList busy;
    QStringList opened;

private:
    void record(const QString& text, Notice notice, bool question)
    {
        const bool full =
            !QDir(m_workFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
        boxes.append({text, notice, question, m_busyShown, full});
    }

    QString m_workFolder;
    bool m_busyShown = false;
};

// A delivered program folder (inside a folder of its own, so that writes
// beside it show) with this computer's exam-site record.
class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        context = testsupport::openDeliveredProgramFolder(tree);
        ASSERT_TRUE(context);
        exec(QStringLiteral(
            "INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES('4401','第一考点','07')"));
        const auto constants = core::StampConstants::fromSettings(context->settings);
        ASSERT_TRUE(constants);
        encrypt = std::make_unique<core::CEncrypt>(*constants);
    }

    core::db::Database& db() { return *context->database; }

    void exec(const QString& sql, const QVariantList& params = {}) { testsupport::exec(db(), sql, params); }

    void addSession(const QString& clsNo)
    {
        exec(QStringLiteral("INSERT INTO class(cls_no, cls_name, cls_enable, cls_cmnt) VALUES(?,?,0,'备注')"),
             {clsNo, QStringLiteral("场次") + clsNo});
    }

    void addCandidate(const QString& stuNo, const QString& clsNo, const QVariant& stuPic = {},
                      const QVariant& stuPicDir = {}, const QVariant& idNo = {}, int status = 4)
    {
        exec(QStringLiteral("INSERT INTO student(stu_no, stu_sno, cls_no, stu_name, stu_sex, stu_status, stu_seat, "
                            "Test_Room, Exm_Subject, stu_pic, stu_picdir, stu_id_no, Explain, PhotoMark, stu_tel) "
                            "VALUES(?,?,?,'张三','男',?,3,'101','数学',?,?,?,'说明','123','555')"),
             {stuNo, QStringLiteral("s") + stuNo, clsNo, status, stuPic, stuPicDir, idNo});
    }

    QString photoPath(const QString& clsNo, const QString& name) const
    {
        return tree.root() + QStringLiteral("/data/paizhao/") + clsNo + u'/' + name;
    }

    // A photo record with its file and a valid stamp.
    void addPhoto(const QString& stuNo, const QString& clsNo, const QString& name, const QByteArray& bytes = "jpeg")
    {
        testsupport::writeFile(photoPath(clsNo, name), bytes + stuNo.toUtf8() + name.toUtf8());
        core::FixedTickSource ticks(123456);
        const auto stamp = core::PhotoStamp::make(*encrypt, photoPath(clsNo, name), stuNo, ticks);
        ASSERT_TRUE(stamp);
        exec(QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name, clipX, clipY, stamp1, stamp2, "
                            "Similarity, Mark_Similarity) VALUES(?,'2026-12-14 09:00:00',?,720,240,?,?,77,'m')"),
             {stuNo, name, stamp->stamp1, stamp->stamp2});
    }

    void addLogRow(const QString& stuNo, int verdict)
    {
        core::FixedTickSource ticks(654321);
        const auto stamp = core::StatusStamp::make(*encrypt, stuNo, verdict, ticks);
        ASSERT_TRUE(stamp);
        exec(QStringLiteral("INSERT INTO status(stu_no, stu_status, stu_laststatus, users_no, user_name, "
                            "sta_modi_time, stamp1, stamp2) VALUES(?,?,1,'u1','甲','2026-12-14 09:01:00',?,?)"),
             {stuNo, verdict, stamp->stamp1, stamp->stamp2});
    }

    // The whole chain with the confirmation answered Yes. Whatever the end,
    // no box comes before the busy window is closed and the work folder
    // emptied.
    bool exportSessions(const QStringList& sessions)
    {
        view.answers.append(true);
        const bool done = exchange::ExportRun(*context, view).run(sessions);
        EXPECT_EQ(view.boxesBeforeTheRunEnded(), QStringList());
        return done;
    }

    // The texts of the boxes and questions an export showed through its view.
    QStringList runBoxTexts() const
    {
        QStringList texts;
        for (const auto& box : view.boxes)
            texts.append(box.text);
        return texts;
    }

    // The texts of the message boxes shown through the dialog service.
    static QStringList boxTexts()
    {
        QStringList texts;
        for (const auto& box : core::MessageBox::shown())
            texts.append(box.text);
        return texts;
    }

    QString packageFile() const { return tree.root() + QStringLiteral("/output/4401-07.dat"); }

    // Unpacks a package with Python's zipfile: a standard reader, which
    // decodes names as UTF-8 only when the archive flags them so.
    QString unpack(const QString& package)
    {
        const QString target = dir.path() + QStringLiteral("/unpacked");
        QDir(target).removeRecursively();
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])"),
                      package, target});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return target;
    }

    // Every file and folder below a folder, relative, folders ending in "/".
    static QStringList tree_of(const QString& folder)
    {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QString relative = QDir(folder).relativeFilePath(it.filePath());
            found.append(it.fileInfo().isDir() ? relative + u'/' : relative);
        }
        found.sort();
        return found;
    }

    QTemporaryDir dir;
    core::ProgramTree tree{dir.path() + QStringLiteral("/program")};
    std::unique_ptr<core::AppContext> context;
    std::unique_ptr<core::CEncrypt> encrypt;
    core::ScriptedDialogs dialogs;
    RecordingView view{tree.tmpDir()};
};
