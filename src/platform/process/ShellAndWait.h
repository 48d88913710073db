#pragma once

#include <QString>
#include <QStringList>

namespace platform {

struct ProcessResult {
    bool started = false;
    int exitCode = -1;
    QString error; // why the program could not be started
};

// Runs a program with its arguments (no shell: nothing in the arguments is
// interpreted) in workingDirectory, without a window, and blocks until it
// ends.
ProcessResult shellAndWait(const QString& program, const QStringList& arguments, const QString& workingDirectory = {});

} // namespace platform
