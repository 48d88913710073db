/*
 * Turns error numbers into messages for the operator. reasonOf maps the errno values the operator
 * can act on to a short reason, with related codes sharing one reason (ENOSPC with EDQUOT, and
 * EACCES with EPERM and EROFS). withDetail then joins that reason with the system's or
 * libarchive's own text.
 */
#include "platform/archive/ArchiveError.h"

#include <archive.h>

#include <cerrno>
#include <cstring>

namespace platform::archive {

namespace {

// The reason of an error number that the operator can act on; empty for the
// others.
QString reasonOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("没有权限");
    case ENOENT:
        return QStringLiteral("找不到文件");
    default:
        return {};
    }
}

QString withDetail(const QString& reason, const QString& detail)
{
    if (detail.isEmpty())
        return reason;
    // Reason and detail give "reason（detail）". An empty reason gives the detail alone, and an
    // empty detail gives the reason alone, which may itself be empty.
    return reason.isEmpty() ? detail : reason + QStringLiteral("（") + detail + QStringLiteral("）");
}

} // namespace

QString describeSystemError(int error)
{
    return withDetail(reasonOf(error), QString::fromLocal8Bit(std::strerror(error)));
}

QString describeArchiveFailure(::archive* a, ArchiveDirection direction)
{
    const char* text = a ? archive_error_string(a) : nullptr;
    // A null archive is taken as errno 0, which has no reason, so the direction's default reason
    // applies.
    QString reason = reasonOf(a ? archive_errno(a) : 0);
    if (reason.isEmpty())
        reason =
            direction == ArchiveDirection::Reading ? QStringLiteral("压缩包已损坏") : QStringLiteral("无法写入压缩包");
    return withDetail(reason, text ? QString::fromLocal8Bit(text) : QString());
}

} // namespace platform::archive
