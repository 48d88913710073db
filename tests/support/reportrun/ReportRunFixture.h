/*
 * Gives report-run tests a delivered program folder in a temporary directory, a loopback HTTP
 * server that records each request, and a view that records what the run showed. SetUp opens the
 * folder, inserts one exam unit and reads the stamp constants from its settings. The add helpers
 * then write sessions, candidates and photo files, with their marks or stamps, into that database
 * and the folder's data tree. After a run, receivedMessage parses each recorded request body as
 * XML, and sent and flags sum up what reached the server and what the run stored for each
 * candidate.
 */
#pragma once

#include "support/httpserver/LoopbackHttpServer.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"

#include "core/db/Database.h"
#include "core/reporting/ReportRun.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "core/stamps/RecordStamps.h"

#include <QColor>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// What a run showed, in order.
class RecordingRunView final : public core::ReportRunView {
public:
    // Overwrites caption and steps on each call, so only the last progress shown is kept, while
    // done keeps counting across calls.
    void showProgress(const QString& caption, int steps) override
    {
        this->caption = caption;
        this->steps = steps;
        shown = true;
    }
    void setPrompt(const QString& prompt) override { prompts.append(prompt); }
    void step() override { ++done; }
    void closeProgress() override { shown = false; }
    void messageFailed(const QString& text) override { failures.append(text); }

    QString caption;
    // Minus one until showProgress is called.
    int steps = -1;
    int done = 0;
    // Set by showProgress and cleared by closeProgress, so it tells whether a progress display was
    // left open.
    bool shown = false;
    QStringList prompts;
    QStringList failures;
};

// One message as the server read it: the page and the elements in order.
struct ReceivedMessage {
    QString page;
    QStringList names;
    QMap<QString, QString> values;
    bool wellFormed = false;
    QString parseError;

    // A name that never appeared gives an empty string.
    QString operator[](const QString& name) const { return values.value(name); }
};

inline ReceivedMessage receivedMessage(const RecordedRequest& request)
{
    ReceivedMessage message;
    // The page is the text after the last slash of the path, e.g. /svc/XMLupBMData.asp gives
    // XMLupBMData.asp.
    message.page = QString::fromUtf8(request.path).section(u'/', -1);
    QXmlStreamReader reader(request.body);
    while (!reader.atEnd()) {
        // Skips everything but start elements, and skips the root element itself, so each other
        // element adds its name and text.
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() == u"root")
            continue;
        const QString name = reader.name().toString();
        message.names.append(name);
        // readElementText moves the reader to the element's end tag. An element with child
        // elements stops the parse with an error, which then shows in wellFormed. A name met twice
        // is listed twice in names, while values keeps only the last text.
        message.values.insert(name, reader.readElementText());
    }
    // Read after the loop, so a body that is not XML or is cut short gives wellFormed false, with
    // the reader's message in parseError.
    message.wellFormed = !reader.hasError();
    message.parseError = reader.errorString();
    return message;
}

class ReportRunFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        context = openDeliveredProgramFolder(tree);
        ASSERT_TRUE(context);
        // Every candidate added by addCandidate refers to this exam unit number.
        exec(QStringLiteral("INSERT INTO unit(examunit_no, examunit_name) VALUES('3201001', '第一中学考点')"));
        // Read once here; the photo helpers build their encryptors from this copy.
        const auto constants = core::StampConstants::fromSettings(context->settings);
        ASSERT_TRUE(constants);
        stampConstants = *constants;
    }

    core::db::Database& db() { return *context->database; }

    void exec(const QString& sql, const QVariantList& params = {}) { testsupport::exec(db(), sql, params); }

    QVariant scalar(const QString& sql, const QVariantList& params = {})
    {
        return testsupport::scalar(db(), sql, params);
    }

    void addSession(const QString& clsNo)
    {
        // The index is dropped before every insert, and IF EXISTS makes repeated calls harmless.
        exec(QStringLiteral("DROP INDEX IF EXISTS class_one_enabled"));
        exec(QStringLiteral("INSERT INTO class(cls_no, cls_name, cls_enable) VALUES(?,?,1)"), {clsNo, clsNo});
    }

    struct Candidate {
        QString stuNo;
        QString clsNo = QStringLiteral("01");
        QString name = QStringLiteral("张三");
        // Defaults that a test overrides per candidate; a null QVariant is stored as NULL.
        QVariant status = 4;
        QVariant idNo = {};
        QVariant stuPic = {};
        QVariant stuPicDir = {};
        QVariant uploaded = QStringLiteral("0");
        QVariant email = {};
    };

    void addCandidate(const Candidate& c)
    {
        // stu_sno is S followed by the exam number, so 0101001 gives S0101001. Seat, exam number,
        // exam unit, subject and room are the same for every candidate.
        exec(QStringLiteral("INSERT INTO student(stu_no, stu_sno, cls_no, stu_name, stu_sex, stu_status, stu_enabled, "
                            "stu_seat, stu_id_no, stu_pic, stu_picdir, exm_no, examunit_no, Exm_Subject, Test_Room, "
                            "Explain, stu_email, uploaded) VALUES(?,?,?,?,'男',?,1,7,?,?,?,'2026A','3201001','计算机',"
                            "'101','',?,?)"),
             {c.stuNo, QStringLiteral("S") + c.stuNo, c.clsNo, c.name, c.status, c.idNo, c.stuPic, c.stuPicDir, c.email,
              c.uploaded});
    }

    // A path inside the temporary folder's data tree, not the committed test data that
    // testsupport::dataPath names.
    QString dataPath(const QString& relative) const { return dir.path() + QStringLiteral("/data/") + relative; }

    static void writePicture(const QString& path, const QColor& colour = Qt::darkCyan)
    {
        // Writing an empty file first makes the parent folders, which QImage::save does not
        // create.
        writeFile(path, QByteArray());
        QImage image(QSize(24, 32), QImage::Format_RGB888);
        image.fill(colour);
        // A failed ASSERT leaves only this helper, so callers go on after a failed save unless
        // they check for fatal failures.
        ASSERT_TRUE(image.save(path, "JPG")) << path.toStdString();
    }

    // The registration photo data/pic[/dir]/name with its mark stored.
    void addRegistrationPhoto(const QString& stuNo, const QString& name, const QString& subFolder = {})
    {
        // With subFolder a and name p.jpg the file is data/pic/a/p.jpg. With no subFolder it is
        // data/pic/p.jpg, and stu_picdir is stored as NULL.
        const QString path =
            dataPath(QStringLiteral("pic/") + (subFolder.isEmpty() ? QString() : subFolder + u'/') + name);
        writePicture(path, Qt::darkGreen);
        core::CEncrypt encrypt(stampConstants);
        // The mark is made after the picture is written, from its path and the exam number, and is
        // stored in PhotoMark.
        const auto mark = core::RegistrationPhotoMark::make(encrypt, path, stuNo);
        ASSERT_TRUE(mark);
        exec(QStringLiteral("UPDATE student SET stu_pic=?, stu_picdir=?, PhotoMark=? WHERE stu_no=?"),
             {name, subFolder.isEmpty() ? QVariant() : QVariant(subFolder), *mark, stuNo});
    }

    // An on-site photo file data/paizhao/cls/name with its record and stamps.
    void addOnsitePhoto(const QString& stuNo, const QString& clsNo, const QString& name,
                        const QString& time = QStringLiteral("2011-03-05 08:07:09"))
    {
        const QString path = dataPath(QStringLiteral("paizhao/") + clsNo + u'/' + name);
        writePicture(path);
        core::CEncrypt encrypt(stampConstants);
        // A fixed tick source, so the stamps do not depend on the time of the run.
        const core::FixedTickSource ticks(123456);
        const auto stamp = core::PhotoStamp::make(encrypt, path, stuNo, ticks);
        ASSERT_TRUE(stamp);
        // The clip position, similarity and mark-similarity values are the same for every on-site
        // photo.
        exec(QStringLiteral(
                 "INSERT INTO photo(stu_no, photo_time, photo_name, clipX, clipY, stamp1, stamp2, Similarity, "
                 "Mark_Similarity) VALUES(?,?,?,720,240,?,?,88,'5566')"),
             {stuNo, time, name, stamp->stamp1, stamp->stamp2});
    }

    QList<ReceivedMessage> received() const
    {
        QList<ReceivedMessage> messages;
        // Parses the requests afresh on each call, in the order server.requests() returns them.
        for (const RecordedRequest& request : server.requests())
            messages.append(receivedMessage(request));
        return messages;
    }

    // Page and exam number (lcStuno or stu_no) of each message, e.g. "XMLupBMData 0101001".
    QStringList sent() const
    {
        QStringList lines;
        for (const ReceivedMessage& m : received()) {
            // With neither element, the number is empty and the line ends with a space.
            const QString stuNo = m.names.contains(QStringLiteral("lcStuno")) ? m[QStringLiteral("lcStuno")]
                                                                              : m[QStringLiteral("stu_no")];
            // The page is cut at its first dot, so XMLupBMData.asp becomes XMLupBMData.
            lines.append(m.page.section(u'.', 0, 0) + u' ' + stuNo);
        }
        return lines;
    }

    QString flags(const QString& stuNo)
    {
        const auto rows =
            db().query(QStringLiteral("SELECT upBMUpload, uploaded FROM student WHERE stu_no=?"), {stuNo});
        // Expects exactly one row. With several rows, only the first is reported; with none, or
        // with a failed query, the result is empty.
        EXPECT_TRUE(rows && rows->size() == 1);
        if (!rows || rows->isEmpty())
            return {};
        const auto text = [](const QVariant& v) { return v.isNull() ? QStringLiteral("null") : v.toString(); };
        // NULL shows as the word null, e.g. null/0 when upBMUpload is NULL and uploaded is 0.
        return text(rows->values[0][0]) + u'/' + text(rows->values[0][1]);
    }

    // Declared before tree, which is built from dir.path(). Members are destroyed in reverse
    // order, so context and its database go before the temporary folder is removed.
    QTemporaryDir dir;
    core::ProgramTree tree{dir.path()};
    std::unique_ptr<core::AppContext> context;
    core::StampConstants stampConstants;
    LoopbackHttpServer server;
    RecordingRunView view;
    core::ScriptedDialogs dialogs;
};

} // namespace testsupport
