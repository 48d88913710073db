#include "core/shell/HeadCounts.h"

#include "core/db/Database.h"

namespace core {

std::optional<HeadCounts> HeadCounts::read(db::Database& database)
{
    // total() gives 0 over no rows where sum() gives Null.
    const auto rows = database.query(QStringLiteral(
        "SELECT count(*), total(iif(stu_status<>1,1,0)), total(iif(stu_status=1,1,0)), "
        "total(iif(stu_status=0,1,0)), total(iif(stu_status=3,1,0)), total(iif(stu_status=2,1,0)) "
        "FROM student"));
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
