#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// The process's resident and peak memory, for the tests and benchmarks that
// bound what a run may take. Header only: the benchmarks use it without the
// test framework.
namespace testsupport {

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 where there is none.
inline qint64 memoryKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets VmHWM start again from the present resident size; false where the
// system cannot.
inline bool resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace testsupport
