#include "core/shell/HeadCounts.h"

#include "core/db/Database.h"

namespace core {

std::optional<HeadCounts> HeadCounts::read(db::Database& database)
{
    // Runs every second on the user-interface thread. The inner query reads
    // only the student_status index (a few pages that stay in the page cache)
    // instead of every student row; the outer one classifies its handful of
    // groups. total() gives 0 over no rows where sum() gives Null.
    const auto rows = database.query(
        QStringLiteral("SELECT total(n), total(iif(stu_status<>1,n,0)), total(iif(stu_status=1,n,0)), "
                       "total(iif(stu_status=0,n,0)), total(iif(stu_status=3,n,0)), total(iif(stu_status=2,n,0)) "
                       "FROM (SELECT stu_status, count(*) AS n FROM student GROUP BY stu_status)"));
    if (!rows || rows->isEmpty())
        return std::nullopt;
    const QVariantList& row = rows->values.first();
    HeadCounts counts;
    counts.all = row.at(0).toLongLong();
    counts.entered = row.at(1).toLongLong();
    counts.absent = row.at(2).toLongLong();
    counts.normal = row.at(3).toLongLong();
    counts.suspected = row.at(4).toLongLong();
    counts.substitute = row.at(5).toLongLong();
    return counts;
}

QString HeadCounts::totalsText() const
{
    return QStringLiteral("共%1人，入场%2人，缺考%3人。").arg(all).arg(entered).arg(absent);
}

QString HeadCounts::normalText() const
{
    return QStringLiteral("正常%1人").arg(normal);
}

QString HeadCounts::suspectedText() const
{
    return QStringLiteral("疑似%1人").arg(suspected);
}

QString HeadCounts::substituteText() const
{
    return QStringLiteral("替考%1人").arg(substitute);
}

} // namespace core
