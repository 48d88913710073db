#include "platform/process/BoundedRun.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace platform {

namespace {

void keep(QProcess& process, QByteArray* output, qsizetype maxOutputBytes)
{
    const QByteArray read = process.readAll();
    output->append(read.left(std::max<qsizetype>(0, maxOutputBytes - output->size())));
}

} // namespace

BoundedRunResult runBounded(const QString& program, const QStringList& arguments, int timeoutMs,
                            qsizetype maxOutputBytes)
{
    BoundedRunResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(timeoutMs);
    process.start();
    if (!process.waitForStarted(int(std::max<qint64>(1, deadline.remainingTime())))) {
        result.error = process.errorString();
        process.kill();
        process.waitForFinished(-1);
        return result;
    }
    // Each wait returns as soon as some output came, so no more than one
    // pipe's worth is ever held beyond what is kept.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        // No more output: the program ended or closed its output, or the
        // time ran out.
        if (!process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            process.waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())));
        keep(process, &result.output, maxOutputBytes);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        keep(process, &result.output, maxOutputBytes);
        result.end = BoundedRunResult::End::TimedOut;
        return result;
    }
    keep(process, &result.output, maxOutputBytes);
    if (process.exitStatus() == QProcess::CrashExit) {
        result.end = BoundedRunResult::End::Crashed;
        result.error = process.errorString();
        return result;
    }
    result.end = BoundedRunResult::End::Finished;
    result.exitCode = process.exitCode();
    return result;
}

} // namespace platform
