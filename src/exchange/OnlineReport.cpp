/*
 * Reports the candidates of the chosen sessions to an online service in two runs. verdictRun sends
 * one message per candidate whose status is 2 or 3. photoRun walks one row per photo, grouped by
 * candidate. On a candidate's first row it sends the registration record with the registration and
 * card photo files, then it sends each photo, and it marks the candidate uploaded after its last
 * row. Both hand their rows to core::runReport, which calls the per-row callback; a PhotoRun
 * carries the poster, rows, site values, registration outcome and photo counts from one row to the
 * next.
 */
#include "exchange/OnlineReport.h"

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"
#include "core/reporting/PhotoReport.h"
#include "core/reporting/RegistrationRecord.h"
#include "core/reporting/XmlTransport.h"
#include "core/reporting/clsB64.h"
#include "core/settings/DeploymentSettings.h"
#include "core/stamps/RecordStamps.h"

#include <QFileInfo>

namespace exchange {

namespace rc = core::reportcolumn;
using core::ReportRunEnd;

namespace {

// Turns the session numbers into bound values in the same order, one for each placeholder that
// Database::placeholders makes for the same count.
QVariantList bound(const QStringList& sessions)
{
    QVariantList values;
    for (const QString& session : sessions)
        values.append(session);
    return values;
}

// True only for a path the tree accepted (ok()) that names an existing regular file, so a
// directory or a missing file gives false.
bool isFile(const core::SafePath& path)
{
    return path.ok() && QFileInfo(path.path).isFile();
}

} // namespace

// The transport timeout is read from the settings once here, and every poster these runs make uses
// it.
OnlineReport::OnlineReport(core::db::Database& db, const core::ProgramTree& tree,
                           const core::DeploymentSettings& settings, core::ReportRunView& view)
    : m_db(db)
    , m_tree(tree)
    , m_settings(settings)
    , m_view(view)
    , m_timeout(core::transportTimeout(settings))
{
}

ReportRunEnd OnlineReport::verdictRun(const QString& base, const QStringList& sessions)
{
    const auto rows = m_db.query(QStringLiteral("SELECT stu_no, stu_name, stu_status FROM student WHERE cls_no IN (%1) "
                                                "AND stu_status IN (2,3) ORDER BY stu_no")
                                     .arg(core::db::Database::placeholders(sessions.size())),
                                 bound(sessions));
    core::ReportPoster poster(base, m_timeout);
    const core::ReportRunTexts texts{QStringLiteral("所选场次不存在符合要求的上报数据！"),
                                     QStringLiteral("正在上报疑似或者替考数据")};
    // The callback returns true even when the service refuses, so a refusal shows its message and
    // the run goes on to the next candidate. stat falls back to 0 when the column holds no
    // integer.
    return core::runReport(m_view, poster, m_db, rows, texts, [&](qsizetype row, QString*) {
        core::XMLYTData message;
        message.lcStuno = rc::text(rows->value(int(row), QStringLiteral("stu_no")));
        message.stat = rc::integer(rows->value(int(row), QStringLiteral("stu_status"))).value_or(0);
        m_view.setPrompt(QStringLiteral("正在上报考生数据......") + message.lcStuno);
        const core::XmlReply reply = poster.post(message);
        if (!reply.accepted()) {
            m_view.messageFailed(QStringLiteral("考生【") + rc::text(rows->value(int(row), QStringLiteral("stu_name")))
                                 + QStringLiteral("】数据上传失败。") + core::refusalText(reply));
        }
        return true;
    });
}

// Without reUpload, candidates already marked uploaded='1' are left out, while a NULL uploaded
// counts as not yet sent.
std::optional<core::db::Rows> OnlineReport::photoRows(const QStringList& sessions, bool reUpload)
{
    // One row per photo, a candidate without photos in one row of its own;
    // the rows of a candidate follow each other in the order of taking.
    return m_db.query(
        QStringLiteral("SELECT s.*, p.photo_time, p.photo_name, p.clipX, p.clipY, p.stamp1, p.stamp2, p.Similarity, "
                       "p.Mark_Similarity FROM student s LEFT JOIN photo p ON p.stu_no=s.stu_no "
                       "WHERE s.cls_no IN (%1)%2 ORDER BY s.stu_no, p.photo_id")
            .arg(core::db::Database::placeholders(sessions.size()),
                 reUpload ? QString() : QStringLiteral(" AND (s.uploaded IS NULL OR s.uploaded<>'1')")),
        bound(sessions));
}

ReportRunEnd OnlineReport::photoRun(const QString& base, const QStringList& sessions, bool reUpload)
{
    QString error;
    // The site values are read before any rows. Without them the run fails with the reader's
    // error, and nothing is sent.
    const std::optional<core::ReportSiteValues> site = core::readReportSiteValues(m_db, &error);
    if (!site)
        return ReportRunEnd::failed(error);
    const auto rows = photoRows(sessions, reUpload);
    core::ReportPoster poster(base, m_timeout);
    const core::ReportRunTexts texts{QStringLiteral("所选场次不存在上报数据！"),
                                     QStringLiteral("正在上报摄像认证数据")};
    // Made once there are rows: only then does runReport report any.
    std::optional<PhotoRun> run;
    if (rows)
        run.emplace(PhotoRun{poster, *rows, *site});
    const auto stuNoOf = [&](qsizetype row) { return rc::text(rows->value(int(row), QStringLiteral("stu_no"))); };
    return core::runReport(m_view, poster, m_db, rows, texts, [&](qsizetype row, QString* error) {
        const QString stuNo = stuNoOf(row);
        m_view.setPrompt(QStringLiteral("正在上报考生数据......") + stuNo);
        // A candidate starts at row 0 or where stu_no differs from the row before. For example,
        // rows A, A, B send a registration at rows 0 and 2, and reportRegistration resets the
        // photo counters each time.
        if ((row == 0 || stuNoOf(row - 1) != stuNo) && !reportRegistration(*run, row, error))
            return false;
        if (!reportPhoto(*run, row, error))
            return false;

        // A candidate counts as reported once all its photos went through, so
        // a photo refused in this run is taken again by the next.
        const bool lastOfCandidate = row + 1 == rows->size() || stuNoOf(row + 1) != stuNo;
        // A candidate is marked only with at least one accepted photo and no refused one. A
        // candidate without photos (its one LEFT JOIN row has an empty photo_name) is never
        // marked.
        if (lastOfCandidate && run->photosAccepted > 0 && !run->photoRefused
            && !m_db.exec(QStringLiteral("UPDATE student SET uploaded='1' WHERE stu_no=?"), {stuNo})) {
            *error = m_db.lastError();
            return false;
        }
        return true;
    });
}

bool OnlineReport::reportRegistration(PhotoRun& run, qsizetype row, QString* error)
{
    const auto value = [&](const char* column) { return run.rows.value(int(row), QLatin1String(column)); };
    core::XMLupBMData record = core::registrationRecordOf(run.rows, row, run.site);
    // A registration or card photo file that cannot be turned into text stops the whole run with
    // *error, before anything for this candidate is sent.
    const auto registrationText =
        core::photoFileText(m_tree.registrationPhoto(rc::text(value("stu_picdir")), rc::text(value("stu_pic"))), error);
    if (!registrationText)
        return false;
    record.ImageData1 = *registrationText;
    const auto cardText = core::photoFileText(m_tree.cardPhoto(record.stu_id_no, QStringLiteral(".jpg")), error);
    if (!cardText)
        return false;
    record.ImageData = *cardText;

    QString refusal;
    const core::RegistrationOutcome outcome = core::SendRegistrationRecord(run.poster, m_db, record, &refusal, error);
    // Only Failed stops the run. A refusal clears run.registered, so reportPhoto passes over this
    // candidate's photos and the candidate stays unmarked.
    if (outcome == core::RegistrationOutcome::Failed)
        return false;
    run.registered = outcome == core::RegistrationOutcome::Accepted;
    if (!run.registered)
        m_view.messageFailed(core::registrationRefusedText(rc::text(value("stu_name")), refusal));
    run.photosAccepted = 0;
    run.photoRefused = false;
    return true;
}

bool OnlineReport::reportPhoto(PhotoRun& run, qsizetype row, QString* error)
{
    const auto value = [&](const char* column) { return run.rows.value(int(row), QLatin1String(column)); };
    const QString photoName = rc::text(value("photo_name"));
    const core::SafePath onsite = m_tree.onsitePhoto(rc::text(value("cls_no")), photoName);
    // Photos without a record or a file are passed over.
    if (!run.registered || photoName.isEmpty() || !isFile(onsite))
        return true;
    // The encryptor is built once per run, on the first photo that is actually sent, from the
    // settings' stamp constants; if they cannot be read, the run stops.
    if (!run.encrypt) {
        const auto constants = core::StampConstants::fromSettings(m_settings, error);
        if (!constants)
            return false;
        run.encrypt = std::make_unique<core::CEncrypt>(*constants);
    }
    QByteArray photo;
    if (!core::clsB64().Load(onsite.path, photo, error))
        return false;
    const core::PhotoReportRules rules{core::MissingStamp::Fails, false};
    std::optional<core::XMLupPhotoData> message =
        core::photoRecordOf(*run.encrypt, m_tree, run.rows, row, photo, rules, error);
    if (!message)
        return false;
    message->exmno = rc::text(value("exm_no"));
    message->areano = run.site.areano;
    const core::XmlReply reply = run.poster.post(*message);
    // An accepted photo counts toward marking the candidate. A refused one sets photoRefused,
    // which keeps the candidate unmarked for the next run, while this run continues.
    if (reply.accepted()) {
        ++run.photosAccepted;
    } else {
        run.photoRefused = true;
        m_view.messageFailed(QStringLiteral("考生【") + rc::text(value("stu_name"))
                             + QStringLiteral("】的摄像信息上传失败") + core::refusalText(reply));
    }
    return true;
}

} // namespace exchange
