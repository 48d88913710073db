/*
 * Counts candidates per session for the two statistics tables, each a TextTable of texts with a
 * totals row last. Both select sessions whose cls_no begins with a prefix taken literally.
 * statisticsByResult counts by stu_status 0 to 3 and merges sessions that differ only in letter
 * case. statisticsBySimilarity counts by the latest photo's Similarity in ten bands of 10, through
 * latestPhotoJoin.
 */
#include "verification/Statistics.h"

#include "core/environment/Connection.h"
#include "verification/ResultQueries.h"

namespace verification {

namespace {

constexpr int kBandCount = 10;
constexpr int kResultCount = 4; // statuses 0 to 3

// The sessions beginning with a prefix, "%" and "_" of it taken literally.
QString prefixPattern(const QString& prefix)
{
    QString pattern = containsPattern(prefix);
    // Drops the leading %, so A_1 becomes A\_1% and matches only at the start.
    pattern.remove(0, 1);
    return pattern;
}

std::optional<core::db::Rows> run(core::env::Connection& connection, const QString& sql, const QVariantList& params,
                                  QString* error)
{
    auto rows = connection.query(sql, params);
    if (!rows && error)
        *error = connection.lastError();
    return rows;
}

QStringList countsRow(const QString& first, const QList<qint64>& counts)
{
    QStringList row{first};
    for (const qint64 count : counts)
        row << QString::number(count);
    return row;
}

} // namespace

std::optional<TextTable> statisticsByResult(core::env::Connection& connection, const QString& sessionPrefix,
                                            QString* error)
{
    const auto rows =
        run(connection,
            QStringLiteral("SELECT cls_no, stu_status, COUNT(*) FROM student WHERE cls_no LIKE ? ESCAPE '\\' "
                           "GROUP BY cls_no, stu_status ORDER BY cls_no"),
            {prefixPattern(sessionPrefix)}, error);
    if (!rows)
        return std::nullopt;

    TextTable table;
    table.headings = {QStringLiteral("场次"), QStringLiteral("正常"), QStringLiteral("未摄像"), QStringLiteral("替考"),
                      QStringLiteral("疑似")};
    QList<qint64> totals(kResultCount, 0);
    QString session;
    QList<qint64> counts;
    // Writes the session being gathered, if any, on each change of session and once after the
    // loop.
    const auto flush = [&] {
        if (!counts.isEmpty())
            table.rows.append(countsRow(session, counts));
    };
    for (const QVariantList& row : rows->values) {
        const QString clsNo = row.value(0).toString();
        // Grouped by the column's own collation: one session, one row.
        if (counts.isEmpty() || clsNo.compare(session, Qt::CaseInsensitive) != 0) {
            flush();
            session = clsNo;
            // A session gets its row as soon as it appears, so one whose statuses all fall outside
            // 0 to 3 prints zeros.
            counts = QList<qint64>(kResultCount, 0);
        }
        bool numeric = false;
        const int status = row.value(1).toInt(&numeric);
        // Statuses such as -1 or 4, NULL and non-numeric text are counted in no column and no
        // total.
        if (!numeric || row.value(1).isNull() || status < 0 || status >= kResultCount)
            continue;
        const qint64 count = row.value(2).toLongLong();
        // Example: (S1,0,5) and (s1,2,1) give one row S1 with 5, 0, 1, 0.
        counts[status] += count;
        totals[status] += count;
    }
    flush();
    // With no sessions, the table holds only this row of zeros.
    table.rows.append(countsRow(QStringLiteral("人数合计："), totals));
    return table;
}

std::optional<TextTable> statisticsBySimilarity(core::env::Connection& connection, const QString& sessionPrefix,
                                                QString* error)
{
    QStringList bands;
    QStringList headings{QStringLiteral("场次"), QStringLiteral("未认证")};
    for (int band = 0; band < kBandCount; ++band) {
        // Band 0 takes 0 to 10, and band b takes above b*10 up to b*10+10. So 10 falls in 0-10,
        // 10.5 and 11 fall in 11-20, and 100 falls in 91-100.
        const QString lower =
            band == 0 ? QStringLiteral("latest.Similarity>=0") : QStringLiteral("latest.Similarity>%1").arg(band * 10);
        bands << QStringLiteral("SUM(CASE WHEN %1 AND latest.Similarity<=%2 THEN 1 ELSE 0 END)")
                     .arg(lower)
                     .arg((band + 1) * 10);
        headings << QStringLiteral("%1-%2").arg(band == 0 ? 0 : band * 10 + 1).arg((band + 1) * 10);
    }
    const auto rows =
        run(connection,
            QStringLiteral("SELECT student.cls_no, COUNT(*), %1 FROM %2 WHERE student.cls_no LIKE ? ESCAPE '\\' "
                           "GROUP BY student.cls_no ORDER BY student.cls_no")
                .arg(bands.join(QStringLiteral(", ")), latestPhotoJoin()),
            {prefixPattern(sessionPrefix)}, error);
    if (!rows)
        return std::nullopt;

    TextTable table;
    table.headings = headings;
    QList<qint64> totals(kBandCount + 1, 0);
    for (const QVariantList& row : rows->values) {
        QList<qint64> counts(kBandCount + 1, 0);
        qint64 inBands = 0;
        for (int band = 0; band < kBandCount; ++band) {
            counts[band + 1] = row.value(band + 2).toLongLong();
            inBands += counts[band + 1];
        }
        // 未认证 is the row count less the rows in the bands: those whose Similarity is NULL or
        // outside 0 to 100. The columns are 0 cls_no, 1 COUNT(*) and 2 to 11 the bands.
        counts[0] = row.value(1).toLongLong() - inBands;
        for (int column = 0; column <= kBandCount; ++column)
            totals[column] += counts[column];
        table.rows.append(countsRow(row.value(0).toString(), counts));
    }
    table.rows.append(countsRow(QStringLiteral("总计"), totals));
    return table;
}

} // namespace verification
