#include "exchange/OnlineReport.h"

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"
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

QVariantList bound(const QStringList& sessions)
{
    QVariantList values;
    for (const QString& session : sessions)
        values.append(session);
    return values;
}

// A stored text column: nullopt for Null, as the stamp checks tell them apart.
core::StoredText stored(const QVariant& value)
{
    return value.isNull() ? core::StoredText() : core::StoredText(value.toString());
}

bool isFile(const core::SafePath& path)
{
    return path.ok() && QFileInfo(path.path).isFile();
}

} // namespace

std::optional<QStringList> sessionsWithPhotos(core::db::Database& db, QString* error)
{
    const auto rows = db.query(QStringLiteral(
        "SELECT cls_no FROM class WHERE EXISTS (SELECT 1 FROM student s JOIN photo p ON p.stu_no=s.stu_no "
        "WHERE s.cls_no=class.cls_no) ORDER BY rowid"));
    if (!rows) {
        if (error)
            *error = db.lastError();
        return std::nullopt;
    }
    QStringList sessions;
    for (const QVariantList& row : rows->values)
        sessions.append(rc::text(row.value(0)));
    return sessions;
}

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
    if (!rows)
        return ReportRunEnd::failed(m_db.lastError());
    if (rows->isEmpty())
        return ReportRunEnd::nothing(QStringLiteral("所选场次不存在符合要求的上报数据！"));

    core::ReportPoster poster(base, m_timeout);
    m_view.showProgress(QStringLiteral("正在上报疑似或者替考数据"), int(rows->size()));
    for (qsizetype row = 0; row < rows->size(); ++row) {
        core::XMLYTData message;
        message.lcStuno = rc::text(rows->value(int(row), QStringLiteral("stu_no")));
        message.stat = rc::integer(rows->value(int(row), QStringLiteral("stu_status"))).value_or(0);
        m_view.setPrompt(QStringLiteral("正在上报考生数据......") + message.lcStuno);
        const core::XmlReply reply = poster.post(message);
        if (!reply.accepted()) {
            m_view.messageFailed(QStringLiteral("考生【") + rc::text(rows->value(int(row), QStringLiteral("stu_name")))
                                 + QStringLiteral("】数据上传失败。") + core::refusalText(reply));
        }
        m_view.step();
    }
    m_view.closeProgress();
    return poster.end();
}

ReportRunEnd OnlineReport::photoRun(const QString& base, const QStringList& sessions, bool reUpload)
{
    QString error;
    const std::optional<core::ReportSiteValues> site = core::readReportSiteValues(m_db, &error);
    if (!site)
        return ReportRunEnd::failed(error);
    // One row per photo, a candidate without photos in one row of its own;
    // the rows of a candidate follow each other in the order of taking.
    const auto rows = m_db.query(
        QStringLiteral("SELECT s.*, p.photo_time, p.photo_name, p.clipX, p.clipY, p.stamp1, p.stamp2, p.Similarity, "
                       "p.Mark_Similarity FROM student s LEFT JOIN photo p ON p.stu_no=s.stu_no "
                       "WHERE s.cls_no IN (%1)%2 ORDER BY s.stu_no, p.photo_id")
            .arg(core::db::Database::placeholders(sessions.size()),
                 reUpload ? QString() : QStringLiteral(" AND (s.uploaded IS NULL OR s.uploaded<>'1')")),
        bound(sessions));
    if (!rows)
        return ReportRunEnd::failed(m_db.lastError());
    if (rows->isEmpty())
        return ReportRunEnd::nothing(QStringLiteral("所选场次不存在上报数据！"));

    core::ReportPoster poster(base, m_timeout);
    m_view.showProgress(QStringLiteral("正在上报摄像认证数据"), int(rows->size()));
    const auto fail = [&](const QString& reason) {
        m_view.closeProgress();
        return ReportRunEnd::failed(reason);
    };
    std::optional<core::CEncrypt> encrypt;
    const auto stamps = [&]() -> core::CEncrypt* {
        if (!encrypt) {
            const auto constants = core::StampConstants::fromSettings(m_settings, &error);
            if (!constants)
                return nullptr;
            encrypt.emplace(*constants);
        }
        return &*encrypt;
    };

    const auto stuNoOf = [&](qsizetype row) { return rc::text(rows->value(int(row), QStringLiteral("stu_no"))); };
    bool registered = false;
    int photosAccepted = 0;
    bool photoRefused = false;
    for (qsizetype row = 0; row < rows->size(); ++row) {
        const auto value = [&](const char* column) { return rows->value(int(row), QLatin1String(column)); };
        const QString stuNo = stuNoOf(row);
        const QString stuName = rc::text(value("stu_name"));
        m_view.setPrompt(QStringLiteral("正在上报考生数据......") + stuNo);
        const core::SafePath registrationPhoto =
            m_tree.registrationPhoto(rc::text(value("stu_picdir")), rc::text(value("stu_pic")));

        if (row == 0 || stuNoOf(row - 1) != stuNo) {
            core::XMLupBMData record = core::registrationRecordOf(*rows, row, *site);
            const auto registrationText = core::photoFileText(registrationPhoto, &error);
            if (!registrationText)
                return fail(error);
            record.ImageData1 = *registrationText;
            const auto cardText =
                core::photoFileText(m_tree.cardPhoto(record.stu_id_no, QStringLiteral(".jpg")), &error);
            if (!cardText)
                return fail(error);
            record.ImageData = *cardText;

            QString refusal;
            const core::RegistrationOutcome outcome =
                core::SendRegistrationRecord(poster, m_db, record, &refusal, &error);
            if (outcome == core::RegistrationOutcome::Failed)
                return fail(error);
            registered = outcome == core::RegistrationOutcome::Accepted;
            if (!registered)
                m_view.messageFailed(core::registrationRefusedText(stuName, refusal));
            photosAccepted = 0;
            photoRefused = false;
        }

        const QString photoName = rc::text(value("photo_name"));
        const core::SafePath onsite = m_tree.onsitePhoto(rc::text(value("cls_no")), photoName);
        if (registered && !photoName.isEmpty() && isFile(onsite)) {
            core::CEncrypt* encryptor = stamps();
            if (!encryptor)
                return fail(error);
            std::optional<qint64> stat = rc::integer(value("stu_status"));
            const auto photoCheck = core::PhotoStamp::check(*encryptor, onsite.path, stuNo, stored(value("stamp1")),
                                                            stored(value("stamp2")), core::MissingStamp::Fails, &error);
            if (!photoCheck)
                return fail(error);
            if (*photoCheck == core::StampCheck::Changed)
                stat = -1;
            if (stat != -1) {
                // A registration photo that is gone cannot prove its mark.
                if (!isFile(registrationPhoto)) {
                    stat = -1;
                } else {
                    const auto markCheck = core::RegistrationPhotoMark::check(*encryptor, registrationPhoto.path, stuNo,
                                                                              stored(value("PhotoMark")),
                                                                              core::MissingStamp::Fails, &error);
                    if (!markCheck)
                        return fail(error);
                    if (*markCheck == core::StampCheck::Changed)
                        stat = -1;
                }
            }
            const auto photoText = core::clsB64().fileText(onsite.path, &error);
            if (!photoText)
                return fail(error);

            core::XMLupPhotoData message;
            message.lcStuno = stuNo;
            message.stat = stat;
            message.photoTime = rc::time(value("photo_time"));
            message.photoName = photoName;
            message.clipx = rc::real(value("clipX"));
            message.clipy = rc::real(value("clipY"));
            message.stamp1 = rc::text(value("stamp1"));
            message.stamp2 = rc::text(value("stamp2"));
            message.clsno = rc::text(value("cls_no"));
            message.exmno = rc::text(value("exm_no"));
            message.areano = site->areano;
            message.testerno = rc::text(value("examunit_no"));
            message.Similarity = rc::integer(value("Similarity"));
            message.Mark_Similarity = rc::text(value("Mark_Similarity"));
            message.ImageData = *photoText;
            const core::XmlReply reply = poster.post(message);
            if (reply.accepted()) {
                ++photosAccepted;
            } else {
                photoRefused = true;
                m_view.messageFailed(QStringLiteral("考生【") + stuName + QStringLiteral("】的摄像信息上传失败")
                                     + core::refusalText(reply));
            }
        }

        // A candidate counts as reported once all its photos went through, so
        // a photo refused in this run is taken again by the next.
        const bool lastOfCandidate = row + 1 == rows->size() || stuNoOf(row + 1) != stuNo;
        if (lastOfCandidate && photosAccepted > 0 && !photoRefused
            && !m_db.exec(QStringLiteral("UPDATE student SET uploaded='1' WHERE stu_no=?"), {stuNo}))
            return fail(m_db.lastError());
        m_view.step();
    }
    m_view.closeProgress();
    return poster.end();
}

} // namespace exchange
