#pragma once

#include "core/paths/ProgramTree.h"

#include <QString>

#include <memory>

namespace core {

// One running workstation per program folder: an advisory lock (flock) on
// the file Candicam.lock in the folder, held for as long as the object lives.
// The system frees it when the process ends, a crash included, so it can
// never be left behind.
class ProgramLock {
public:
    ~ProgramLock();
    ProgramLock(const ProgramLock&) = delete;
    ProgramLock& operator=(const ProgramLock&) = delete;

    // Takes the lock without waiting. nullptr, with *error in the operator's
    // words, when another copy holds it or the lock file cannot be made.
    static std::unique_ptr<ProgramLock> take(const ProgramTree& tree, QString* error);

    static QString lockFile(const ProgramTree& tree);

private:
    explicit ProgramLock(int fd);
    int m_fd;
};

} // namespace core
