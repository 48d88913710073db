/*
 * Starts a program directly, with its standard output and error passed straight through to this
 * process and its input read from the null device. It then waits without any limit for the program
 * to end, and reports whether it started and what exit code it gave.
 */
#include "platform/process/ShellAndWait.h"

#include <QProcess>

namespace platform {

ProcessResult shellAndWait(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return {false, -1, process.errorString()};
    process.waitForFinished(-1);
    // A crash reports started true with exitCode -1, which sets it apart from a program that never
    // started.
    if (process.exitStatus() != QProcess::NormalExit)
        return {true, -1, process.errorString()};
    return {true, process.exitCode(), {}};
}

} // namespace platform
