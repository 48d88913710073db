#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// How a bounded run ended.
struct BoundedRunResult {
    enum class End {
        Finished,   // the program ended by itself; exitCode holds its code
        Crashed,    // it was ended by a signal (a crash, an abort)
        TimedOut,   // it ran past its time and was killed
        NotStarted, // it could not be started; error says why
    };
    End end = End::NotStarted;
    int exitCode = -1;
    QString error;
    // The first bytes of what it wrote to its standard output and error;
    // the rest was read and dropped.
    QByteArray output;
};

// Runs a program with its arguments (no shell) and waits for it at most
// timeoutMs; a program still running then is killed. Its output is read as it
// comes, so that it never blocks on a full pipe, and at most maxOutputBytes
// of it are kept. Whatever the program does, the caller carries on.
BoundedRunResult runBounded(const QString& program, const QStringList& arguments, int timeoutMs,
                            qsizetype maxOutputBytes);

} // namespace platform
