/*
 * Steps the automatic upload one tick at a time. pickNext takes the lowest-numbered candidate
 * still at uploaded '0' that has photos and queues its photo names. sendCardPic posts the ID-card
 * photo and sendQueuedPhoto posts the head of the queue; each later tick judges the poster's
 * answer before sending the next message. m_stuNo, m_queue, m_photoPhase and m_busy carry one
 * candidate across ticks; reset() clears them and aborts the poster, and refuse and setUploaded
 * write the outcome into the student row. prepare loads the server address, exam and area that the
 * messages carry.
 */
#include "desk/AutomaticUpload.h"

#include "core/reporting/CurlXmlPoster.h"
#include "core/reporting/PhotoReport.h"
#include "core/reporting/RegistrationRecord.h"
#include "core/reporting/ReportMessages.h"
#include "core/reporting/XmlTransport.h"
#include "core/reporting/clsB64.h"
#include "core/stamps/RecordStamps.h"
#include "core/stamps/StampConstants.h"

#include <QFileInfo>

namespace desk {

const QString AutomaticUpload::CardPicFailed = QStringLiteral("身份证照片上报出错。");
const QString AutomaticUpload::PhotoFailed = QStringLiteral("摄像照片上报出错。");

namespace {

using core::reportcolumn::text;

// A file the upload may read: its stored names were safe and it is there.
bool isFile(const core::SafePath& path)
{
    // path.ok() is checked first, so a path built from unsafe stored names is never looked up on
    // disk.
    return path.ok() && QFileInfo(path.path).isFile();
}

} // namespace

AutomaticUpload::AutomaticUpload(core::ProgramContext& context, PosterFactory makePoster)
    : m_context(context)
    , m_makePoster(std::move(makePoster))
{
    if (!m_makePoster) {
        // The default factory captures the settings by reference, so the context given to the
        // constructor must outlive this object; the time-out is read again for each new poster.
        m_makePoster = [&settings = m_context.settings] {
            return std::make_unique<core::CurlXmlPoster>(core::transportTimeout(settings));
        };
    }
}

AutomaticUpload::~AutomaticUpload() = default;

AutomaticUpload::SwitchOn AutomaticUpload::switchOnTest(QString* error)
{
    core::db::Database& db = *m_context.database;
    // LIMIT 1 stops at the first candidate whose registration record is not marked '1'; an empty
    // result means Allowed.
    const auto rows = db.query(QStringLiteral("SELECT 1 FROM student WHERE upBMUpload<>'1' LIMIT 1"));
    if (!rows) {
        databaseFailure(error);
        return SwitchOn::Failed;
    }
    return rows->isEmpty() ? SwitchOn::Allowed : SwitchOn::RegistrationPending;
}

bool AutomaticUpload::prepare(QString* error)
{
    // The old poster is aborted before the new one replaces it; the candidate state is kept, so a
    // candidate cut off here goes on at the next pick.
    releasePoster();
    m_poster = m_makePoster();

    m_serverUrl = m_context.settings.serverAddress();
    core::db::Database& db = *m_context.database;
    const auto exam = db.query(QStringLiteral("SELECT exm_no FROM exam WHERE exm_status=1 ORDER BY rowid LIMIT 1"));
    if (!exam)
        return databaseFailure(error);
    // With no open exam or no enabled area the previous number stays, empty before the first
    // success.
    if (!exam->isEmpty())
        m_exmNo = text(exam->values[0][0]);
    const auto area = db.query(QStringLiteral("SELECT areano FROM ExamArea WHERE enabled=1 ORDER BY rowid LIMIT 1"));
    if (!area)
        return databaseFailure(error);
    if (!area->isEmpty())
        m_areaNo = text(area->values[0][0]);
    return true;
}

void AutomaticUpload::releasePoster()
{
    if (m_poster)
        m_poster->abort();
    m_poster.reset();
}

QString AutomaticUpload::countsText() const
{
    return QStringLiteral("成功：") + QString::number(m_okCount) + QStringLiteral(",失败：")
        + QString::number(m_failCount);
}

AutomaticUpload::TickResult AutomaticUpload::tick(QString* error)
{
    // A tick before any prepare still gets a poster, so state() below never runs on null.
    if (!m_poster)
        m_poster = m_makePoster();

    bool ok = true;
    switch (m_poster->state()) {
    case core::XmlPoster::State::Sending:
        return TickResult::Going;
    case core::XmlPoster::State::Unsent:
        // m_busy is set only when a card photo was skipped without a post; the poster then stays
        // Unsent, and this keeps the next tick from picking again so sendNext goes straight to the
        // photos.
        if (!m_busy)
            ok = pickNext(error);
        break;
    case core::XmlPoster::State::Done: {
        const core::XmlReply reply = m_poster->reply();
        // No answer or a non-200 status drops the candidate state without touching its flag, so
        // the candidate is picked again once the upload is switched back on.
        if (!reply.answered || reply.httpStatus != 200) {
            reset();
            return TickResult::ConnectionLost;
        }
        // A non-empty reply body is the server's refusal and an empty one is acceptance. Take
        // photos a, b, c: the card is accepted and the phase switches to photos; a and b are each
        // removed once accepted; when c is accepted the queue holds one name and the candidate
        // gets '1'.
        if (!reply.text.isEmpty()) {
            ok = refuse(error);
        } else if (!m_photoPhase) {
            m_photoPhase = true;
        } else if (m_queue.size() > 1) {
            m_queue.removeFirst();
        } else {
            // The last photo went through.
            ok = setUploaded(QStringLiteral("1"), error);
            if (ok)
                ++m_okCount;
            // After reset the queue is empty, so sendNext below only resets again and posts
            // nothing in this tick.
            reset();
        }
        break;
    }
    }

    // Every branch that did not return ends here, so one tick sends at most one message.
    if (ok)
        ok = sendNext(error);
    if (!ok) {
        reset();
        return TickResult::Failed;
    }
    return TickResult::Going;
}

void AutomaticUpload::reset()
{
    m_busy = false;
    m_photoPhase = false;
    m_stuNo.clear();
    m_queue.clear();
    if (m_poster)
        m_poster->abort();
}

bool AutomaticUpload::pickNext(QString* error)
{
    core::db::Database& db = *m_context.database;
    // Only candidates with photos: one without would be picked again at
    // every tick and hold up everyone behind it.
    const auto candidate = db.query(
        QStringLiteral("SELECT stu_no FROM student WHERE stu_status<>1 AND uploaded='0' "
                       "AND EXISTS(SELECT 1 FROM photo WHERE photo.stu_no=student.stu_no) ORDER BY stu_no LIMIT 1"));
    if (!candidate)
        return databaseFailure(error);
    if (candidate->isEmpty()) {
        reset();
        return true;
    }
    const QString stuNo = text(candidate->values[0][0]);
    // A candidate cut off at an activation goes on in its phase; another
    // one starts with its ID-card photo.
    if (stuNo != m_stuNo)
        m_photoPhase = false;
    m_stuNo = stuNo;

    const auto photos = db.query(QStringLiteral("SELECT p.photo_name FROM photo p JOIN student s ON s.stu_no=p.stu_no "
                                                "WHERE p.stu_no=? ORDER BY p.photo_id"),
                                 {m_stuNo});
    if (!photos)
        return databaseFailure(error);
    // The queue is rebuilt from all of the candidate's photos in photo_id order, also when the
    // same candidate is picked again.
    m_queue.clear();
    for (const QVariantList& row : photos->values)
        m_queue.append(text(row[0]));
    return true;
}

bool AutomaticUpload::sendNext(QString* error)
{
    // An empty queue means pickNext found no candidate; resetting keeps the next tick picking
    // again.
    if (m_queue.isEmpty()) {
        reset();
        return true;
    }
    return m_photoPhase ? sendQueuedPhoto(error) : sendCardPic(error);
}

bool AutomaticUpload::sendCardPic(QString* error)
{
    core::db::Database& db = *m_context.database;
    const auto rows = db.query(QStringLiteral("SELECT stu_no, stu_id_no, cls_no, examunit_no FROM student "
                                              "WHERE stu_no=? AND uploaded='0' ORDER BY rowid LIMIT 1"),
                               {m_stuNo});
    if (!rows)
        return databaseFailure(error);
    // A candidate no longer at '0' posts nothing; with m_busy still false the next tick picks
    // again.
    if (rows->isEmpty())
        return true;
    const QVariantList& row = rows->values[0];

    // A card photo that is not there, or cannot be read, is not sent: the
    // on-site photos follow from the next tick on.
    const core::SafePath path = m_context.tree.cardPhoto(text(row[1]), QStringLiteral(".jpg"));
    const std::optional<QString> image = isFile(path) ? core::clsB64().fileText(path.path) : std::nullopt;
    if (!image) {
        // Both flags are set so that the next tick, seeing an Unsent poster, skips pickNext and
        // sends the first on-site photo.
        m_busy = true;
        m_photoPhase = true;
        return true;
    }

    core::XMLupCardPicData message;
    message.lcStuno = text(row[0]);
    message.stuIdNo = text(row[1]);
    message.clsno = text(row[2]);
    message.exmno = m_exmNo;
    message.areano = m_areaNo;
    message.testerno = text(row[3]);
    message.ImageData = *image;
    return post(core::XMLupCardPicData::url(m_serverUrl), message.text(), error);
}

bool AutomaticUpload::sendQueuedPhoto(QString* error)
{
    core::db::Database& db = *m_context.database;
    const auto rows = db.query(
        QStringLiteral("SELECT s.stu_no, s.stu_status, s.cls_no, s.examunit_no, s.stu_pic, s.stu_picdir, s.PhotoMark, "
                       "p.photo_time, p.photo_name, p.clipX, p.clipY, p.stamp1, p.stamp2, p.Similarity, "
                       "p.Mark_Similarity FROM photo p JOIN student s ON s.stu_no=p.stu_no "
                       "WHERE p.photo_name=? AND p.stu_no=? ORDER BY p.photo_id LIMIT 1"),
        {m_queue.first(), m_stuNo});
    if (!rows)
        return databaseFailure(error);
    // A photo whose row or file is gone cannot be reported: the candidate
    // counts as refused rather than as accepted without it.
    if (rows->isEmpty())
        return refuse(error);
    const auto value = [&](const char* column) { return rows->value(0, QString::fromLatin1(column)); };
    const core::SafePath path = m_context.tree.onsitePhoto(text(value("cls_no")), text(value("photo_name")));
    QByteArray bytes;
    if (!isFile(path) || !core::clsB64().Load(path.path, bytes))
        return refuse(error);

    // Missing stamp constants are a failure of the installation, not of the candidate: false here
    // ends the tick as Failed without marking the candidate.
    const auto constants = core::StampConstants::fromSettings(m_context.settings, error);
    if (!constants)
        return false;
    core::CEncrypt encrypt(*constants);

    // A failed check does not stop the report: the photo goes with stat -1.
    const core::PhotoReportRules rules{core::MissingStamp::Passes, true};
    std::optional<core::XMLupPhotoData> message =
        core::photoRecordOf(encrypt, m_context.tree, *rows, 0, bytes, rules, error);
    if (!message)
        return false;
    // The record from photoRecordOf is completed with the exam and area read at prepare.
    message->exmno = m_exmNo;
    message->areano = m_areaNo;
    return post(core::XMLupPhotoData::url(m_serverUrl), message->text(), error);
}

bool AutomaticUpload::post(const QString& url, const QString& xml, QString* error)
{
    // A message the poster would refuse to send (a stored value with a
    // character XML does not allow) is the candidate's fault, not the
    // connection's: it counts as refused.
    if (!core::isWellFormedMessage(xml))
        return refuse(error);
    m_poster->post(url, xml);
    return true;
}

bool AutomaticUpload::refuse(QString* error)
{
    // The line is written before reset, because the message depends on the phase that reset
    // clears; a refused on-site photo of candidate 001 logs "001", then PhotoFailed and CR LF.
    m_log += m_stuNo + (m_photoPhase ? PhotoFailed : CardPicFailed) + QStringLiteral("\r\n");
    ++m_failCount;
    // The failure is counted even when the flag cannot be written; the false result then ends the
    // tick as Failed.
    const bool ok = setUploaded(QStringLiteral("2"), error);
    reset();
    return ok;
}

bool AutomaticUpload::setUploaded(const QString& flag, QString* error)
{
    core::db::Database& db = *m_context.database;
    if (!db.exec(QStringLiteral("UPDATE student SET uploaded=? WHERE stu_no=?"), {flag, m_stuNo}))
        return databaseFailure(error);
    return true;
}

bool AutomaticUpload::databaseFailure(QString* error)
{
    // A null error pointer is allowed; the caller then sees only false.
    if (error)
        *error = m_context.database->lastError();
    return false;
}

} // namespace desk
