/*
 * Builds the parameterized SQL behind the result search and the audit query, and runs either one
 * through the shared Comxxcx command. The form's texts are first turned into filter values.
 * resultStatement and auditStatement then collect one condition per set filter, append its
 * parameters in the same order and join the conditions with AND.
 */
#include "verification/ResultQueries.h"

#include "core/environment/DataEnvironment.h"
#include "verification/VerdictRules.h"

namespace verification {

namespace {

const QString kResultCommand = QStringLiteral("Comxxcx");

// The log keeps verdicts as digit text: compared as numbers, a blank text is
// no number.
QString numeric(const QString& column)
{
    // Example: ' 2 ' gives 2, while '' and '  ' give NULL, so a blank verdict matches no numeric
    // test.
    return QStringLiteral("CAST(NULLIF(TRIM(%1),'') AS INTEGER)").arg(column);
}

// The audit list's verdict text: every value outside 0 to 3 reads "未摄像".
QString auditText(const QString& column)
{
    const QString value = numeric(column);
    // A NULL from a blank text matches no WHEN, so it reads 未摄像, just as 1 does.
    return QStringLiteral("CASE %1 WHEN 0 THEN '正常' WHEN 2 THEN '替考' WHEN 3 THEN '疑似' ELSE '未摄像' END")
        .arg(value);
}

QString keywordCondition(const QString& stuNoColumn)
{
    // There are two placeholders, one per column, so callers append the same pattern twice.
    // Backslash is the escape character, matching containsPattern.
    return QStringLiteral("(%1 LIKE ? ESCAPE '\\' OR student.stu_name LIKE ? ESCAPE '\\')").arg(stuNoColumn);
}

} // namespace

const QString SimilarityBoundText = QStringLiteral("相似度范围必须是0到100之间的整数！");

const QStringList& resultStatusItems()
{
    static const QStringList items = {QString(),
                                      QStringLiteral("正常"),
                                      QStringLiteral("未摄像"),
                                      QStringLiteral("替考"),
                                      QStringLiteral("疑似"),
                                      QStringLiteral("未认证"),
                                      QStringLiteral("照片被替换")};
    return items;
}

std::optional<int> resultStatusOf(const QString& item)
{
    // Runs parallel to resultStatusItems: 正常 0, 未摄像 1, 替考 2, 疑似 3, 未认证 4, 照片被替换 -1. The first
    // entry is never read.
    static const int values[] = {0, 0, 1, 2, 3, 4, -1};
    const qsizetype index = resultStatusItems().indexOf(item);
    // indexOf gives 0 for the empty item and -1 for any text that is not an item; both mean no
    // status.
    if (index <= 0)
        return std::nullopt;
    return values[index];
}

std::optional<int> presetStatus(int queryType)
{
    switch (queryType) {
    case 1:
        return Normal;
    case 2:
        return Suspected;
    case 3:
        return Substitute;
    default:
        return std::nullopt;
    }
}

std::optional<int> similarityBound(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Digits only: no sign, no fraction, no exponent.
    if (trimmed.isEmpty() || trimmed.size() > 3)
        return std::nullopt;
    // At most three digits are allowed, so toInt cannot overflow. '0100' is rejected although its
    // value is 100, while '007' gives 7.
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int value = trimmed.toInt();
    return value <= 100 ? std::optional<int>(value) : std::nullopt;
}

QString containsPattern(const QString& keyword)
{
    QString escaped;
    escaped.reserve(keyword.size() + 2);
    for (const QChar c : keyword) {
        // Example: 50%_a becomes %50\%\_a%, and a backslash in the keyword is doubled.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString latestPhotoJoin()
{
    // Correlated through the photo_stu_no index and the row id, so that each
    // candidate costs one index seek: a derived table of the latest rows is
    // scanned again for every candidate by the SQLite inside SQLCipher.
    return QStringLiteral("student LEFT JOIN photo latest ON latest.photo_id="
                          "(SELECT MAX(photo_id) FROM photo WHERE photo.stu_no=student.stu_no)");
}

BoundQuery resultStatement(const ResultFilter& filter)
{
    // A candidate without a photo record, or whose latest record has no Similarity, counts as 0,
    // so the default 0 to 100 keeps it.
    const QString similarity = QStringLiteral("IFNULL(latest.Similarity,0)");
    QStringList conditions;
    QVariantList params;
    if (!filter.session.isEmpty()) {
        conditions << QStringLiteral("student.cls_no=?");
        params << filter.session;
    }
    if (filter.status) {
        conditions << QStringLiteral("student.stu_status=?");
        params << *filter.status;
    }
    if (!filter.keyword.isEmpty()) {
        conditions << keywordCondition(QStringLiteral("student.stu_no"));
        params << containsPattern(filter.keyword) << containsPattern(filter.keyword);
    }
    // This condition is always added, so the WHERE clause is never empty. Its two parameters come
    // last, matching its place among the joined conditions.
    conditions << QStringLiteral("%1>=? AND %1<=?").arg(similarity);
    params << filter.lower << filter.upper;

    // Status 4, NULL or any unlisted value reads 未认证. Here stu_status is compared as stored,
    // without numeric(). The three-argument arg substitutes in one pass, so markers inside the
    // inserted texts are not replaced again.
    const QString sql =
        QStringLiteral(
            "SELECT student.stu_no, student.stu_id_no, student.stu_name, student.stu_sex, student.cls_no, "
            "student.Test_Room, student.Exm_Subject, %1 AS Similarity1, "
            "CASE student.stu_status WHEN 1 THEN '未摄像' WHEN 2 THEN '替考' WHEN 3 THEN '疑似' WHEN 0 THEN '正常' "
            "WHEN -1 THEN '照片被替换' ELSE '未认证' END AS [结果], "
            "student.stu_status, student.stu_pic, student.stu_picdir FROM %2 WHERE %3 "
            "ORDER BY student.cls_no, student.stu_no")
            .arg(similarity, latestPhotoJoin(), conditions.join(QStringLiteral(" AND ")));
    return {sql, params};
}

const QStringList& changeKindItems()
{
    static const QStringList items = {QStringLiteral("正常—>替考/疑似"), QStringLiteral("替考/疑似—>正常")};
    return items;
}

ChangeKind changeKindOf(const QString& text)
{
    // An empty text means no filter. Any other text that is not an item gives None, which
    // auditStatement turns into a condition that matches nothing.
    if (text.isEmpty())
        return ChangeKind::Any;
    switch (changeKindItems().indexOf(text)) {
    case 0:
        return ChangeKind::NormalToFlagged;
    case 1:
        return ChangeKind::FlaggedToNormal;
    default:
        return ChangeKind::None;
    }
}

BoundQuery auditStatement(const AuditFilter& filter)
{
    const QString previous = numeric(QStringLiteral("status.stu_laststatus"));
    const QString next = numeric(QStringLiteral("status.stu_status"));
    // The join between log and candidate comes first and always, so this WHERE clause is never
    // empty.
    QStringList conditions{QStringLiteral("status.stu_no=student.stu_no")};
    QVariantList params;
    if (!filter.session.isEmpty()) {
        conditions << QStringLiteral("student.cls_no=?");
        params << filter.session;
    }
    switch (filter.kind) {
    case ChangeKind::Any:
        break;
    case ChangeKind::NormalToFlagged:
        // Among 0 to 3, >1 takes statuses 2 and 3 only. A NULL from a blank text fails every
        // comparison.
        conditions << QStringLiteral("%1=0 AND %2>1").arg(previous, next);
        break;
    case ChangeKind::FlaggedToNormal:
        conditions << QStringLiteral("%1>1 AND %2=0").arg(previous, next);
        break;
    case ChangeKind::None:
        // A constant false condition: the query still runs and returns no rows.
        conditions << QStringLiteral("0");
        break;
    }
    if (!filter.keyword.isEmpty()) {
        conditions << keywordCondition(QStringLiteral("student.stu_no"));
        params << containsPattern(filter.keyword) << containsPattern(filter.keyword);
    }

    // sta_id orders the log rows of one candidate that share the same time.
    const QString sql =
        QStringLiteral("SELECT status.stu_no, student.stu_name, student.stu_picdir, student.stu_id_no, %1 AS [结果], "
                       "status.user_name, status.sta_modi_time, %2 AS [上次结果], student.stu_status, student.cls_no, "
                       "student.stu_sex, student.stu_pic, student.Test_Room, student.Exm_Subject "
                       "FROM status, student WHERE %3 ORDER BY status.stu_no, status.sta_modi_time, status.sta_id")
            .arg(auditText(QStringLiteral("status.stu_status")), auditText(QStringLiteral("status.stu_laststatus")),
                 conditions.join(QStringLiteral(" AND ")));
    return {sql, params};
}

bool runResultCommand(core::env::DataEnvironment& environment, const BoundQuery& statement, QString* error)
{
    // One command serves both queries, so each run replaces its whole text and parameters.
    core::env::Command* command = environment.Commands().item(kResultCommand);
    command->recordset().close();
    command->setCommandText(statement.sql, statement.params);
    if (command->execute())
        return true;
    if (error)
        *error = command->lastError();
    return false;
}

} // namespace verification
