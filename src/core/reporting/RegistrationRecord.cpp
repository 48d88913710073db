/*
 * Turns the student table into registration records and posts them. A registration is marked as
 * uploaded only once the server accepts it. The reportcolumn helpers map Null to empty text or to
 * no value. The site values are read once per run and copied into each record. The refusal helpers
 * build the text shown when the server turns a record down.
 */
#include "core/reporting/RegistrationRecord.h"

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"
#include "core/reporting/clsB64.h"

#include <QFileInfo>

namespace core {

namespace reportcolumn {

QString text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

std::optional<qint64> integer(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    // Text that is not a number, such as "abc", gives no value rather than 0, the same as Null.
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> real(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<QDateTime> time(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    // The stored form is tried first, then ISO 8601; a value that reads as neither gives no value.
    QDateTime parsed = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!parsed.isValid())
        parsed = QDateTime::fromString(value.toString(), Qt::ISODate);
    return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}

std::optional<bool> yesNo(const QVariant& value)
{
    const std::optional<qint64> number = integer(value);
    return number ? std::optional<bool>(*number != 0) : std::nullopt;
}

} // namespace reportcolumn

namespace {

// The first column of the first row; empty without a row.
std::optional<QString> firstValue(db::Database& db, const QString& sql, QString* error)
{
    // A failed query gives nullopt with the database's error. An empty result is still a success
    // with empty text, so a missing row never stops a run.
    const std::optional<db::Rows> rows = db.query(sql);
    if (!rows) {
        if (error)
            *error = db.lastError();
        return std::nullopt;
    }
    return rows->isEmpty() ? QString() : reportcolumn::text(rows->values.first().value(0));
}

} // namespace

std::optional<ReportSiteValues> readReportSiteValues(db::Database& db, QString* error)
{
    ReportSiteValues values;
    // The second query runs only if the first succeeded, so *error holds the first failure's text.
    const auto areano =
        firstValue(db, QStringLiteral("SELECT areano FROM ExamArea WHERE enabled=1 ORDER BY rowid LIMIT 1"), error);
    if (!areano)
        return std::nullopt;
    const auto testername =
        firstValue(db, QStringLiteral("SELECT examunit_name FROM unit ORDER BY rowid LIMIT 1"), error);
    if (!testername)
        return std::nullopt;
    values.areano = *areano;
    values.testername = *testername;
    return values;
}

XMLupBMData registrationRecordOf(const db::Rows& rows, qsizetype row, const ReportSiteValues& site)
{
    namespace rc = reportcolumn;
    const auto text = [&](const char* column) { return rc::text(rows.value(int(row), QLatin1String(column))); };
    const auto value = [&](const char* column) { return rows.value(int(row), QLatin1String(column)); };

    XMLupBMData m;
    m.stu_sno = text("stu_sno");
    m.stu_no = text("stu_no");
    m.stu_name = text("stu_name");
    m.stu_sex = text("stu_sex");
    m.stu_id_no = text("stu_id_no");
    m.unit_no = text("unit_no");
    m.unit_name = text("unit_name");
    m.stu_status = rc::integer(value("stu_status"));
    m.stu_enabled = rc::yesNo(value("stu_enabled"));
    m.stu_pic = text("stu_pic");
    m.stu_picdir = text("stu_picdir");
    m.cls_no = text("cls_no");
    m.stu_seat = rc::integer(value("stu_seat"));
    m.examunit_no = text("examunit_no");
    m.testername = site.testername;
    m.stu_tel = text("stu_tel");
    m.stu_addr = text("stu_addr");
    m.stu_post = text("stu_post");
    m.stu_email = text("stu_email");
    m.exmno = text("exm_no");
    m.areano = site.areano;
    m.Exm_Subject = text("Exm_Subject");
    m.PhotoMark = text("PhotoMark");
    m.Test_Room = text("Test_Room");
    m.Explain = text("Explain");
    return m;
}

std::optional<QString> photoFileText(const SafePath& path, QString* error)
{
    // Both an unsafe stored name and an absent file give empty text, not nullopt, so the sender
    // goes on without a photo.
    if (!path.ok() || !QFileInfo(path.path).isFile())
        return QString();
    return clsB64().fileText(path.path, error);
}

QString refusalText(const XmlReply& reply)
{
    // An answered reply with status 500 and no body gives "HTTP 500". An unanswered reply passes
    // its own text, which may be empty.
    if (reply.text.isEmpty() && reply.answered)
        return QStringLiteral("HTTP ") + QString::number(reply.httpStatus);
    return reply.text;
}

bool markRegistrationAccepted(db::Database& db, const QString& stuNo, QString* error)
{
    // stu_no is bound as a parameter, so its characters never become part of the statement text.
    if (db.exec(QStringLiteral("UPDATE student SET upBMUpload='1' WHERE stu_no=?"), {stuNo}))
        return true;
    if (error)
        *error = db.lastError();
    return false;
}

RegistrationOutcome SendRegistrationRecord(ReportPoster& poster, db::Database& db, const XMLupBMData& record,
                                           QString* refusal, QString* error)
{
    // post() returns the reply itself, so the flag is written only after the server's answer is
    // known.
    const XmlReply reply = poster.post(record);
    if (!reply.accepted()) {
        *refusal = refusalText(reply);
        return RegistrationOutcome::Refused;
    }
    // A write failure after acceptance gives Failed, not Refused: the server holds the record
    // while the local flag stays unset.
    return markRegistrationAccepted(db, record.stu_no, error) ? RegistrationOutcome::Accepted
                                                              : RegistrationOutcome::Failed;
}

QString registrationRefusedText(const QString& stuName, const QString& refusal)
{
    // The refusal follows the fixed text with no separator between them.
    return QStringLiteral("考生【") + stuName + QStringLiteral("】的报名信息上传失败") + refusal;
}

} // namespace core
