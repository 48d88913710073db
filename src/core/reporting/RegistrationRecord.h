#pragma once

#include "core/reporting/ReportMessages.h"
#include "core/reporting/ReportRun.h"
#include "core/reporting/XmlTransport.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <chrono>
#include <optional>

namespace core {

namespace db {
class Database;
struct Rows;
} // namespace db
struct SafePath;

// Column values of a query as the messages carry them: Null is the empty
// text or no value.
namespace reportcolumn {
QString text(const QVariant& value);
std::optional<qint64> integer(const QVariant& value);
std::optional<double> real(const QVariant& value);
// A stored time "yyyy-MM-dd HH:mm:ss" (or ISO 8601); no value when it does
// not read as one.
std::optional<QDateTime> time(const QVariant& value);
// A yes/no column: any number other than 0 is yes.
std::optional<bool> yesNo(const QVariant& value);
} // namespace reportcolumn

// The values a reporting run reads once and sends with every candidate: the
// exam-site name of the first `unit` row and the current (enabled) exam area.
// Each is empty when there is no such row.
struct ReportSiteValues {
    QString testername;
    QString areano;
};
std::optional<ReportSiteValues> readReportSiteValues(db::Database& db, QString* error);

// The registration record of the candidate in `row` of a query that selects
// the columns of `student`, with the run's site values. The two photo
// elements are left empty for the sender to fill.
XMLupBMData registrationRecordOf(const db::Rows& rows, qsizetype row, const ReportSiteValues& site);

// The Base64 text of a photo file found under the program folder. A path
// whose stored name failed the safety check and a file that is not there both
// give the empty text (no photo to send); a file that is there but cannot be
// read gives nullopt with the description in *error.
std::optional<QString> photoFileText(const SafePath& path, QString* error);

// What follows a sender's own failure text when a message was not accepted:
// the reply text, or "HTTP " and the status when an error status came without
// a body.
QString refusalText(const XmlReply& reply);

// Marks the candidate's registration record as accepted (upBMUpload '1').
bool markRegistrationAccepted(db::Database& db, const QString& stuNo, QString* error);

enum class RegistrationOutcome {
    Accepted, // and the flag is set
    Refused,  // *refusal holds what follows the failure text
    Failed,   // the flag could not be set: *error
};

// Posts the registration record, as both senders do, and sets the flag when
// the server accepts it.
RegistrationOutcome SendRegistrationRecord(ReportPoster& poster, db::Database& db, const XMLupBMData& record,
                                           QString* refusal, QString* error);

// "考生【name】的报名信息上传失败" and the refusal.
QString registrationRefusedText(const QString& stuName, const QString& refusal);

} // namespace core
