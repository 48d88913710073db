#pragma once

#include <functional>

namespace testsupport {

// A disk that fails, for showing that nothing is half written. While one
// exists it is SQLite's default storage: database files opened then (a new
// Database, or Database::reopen) read and write through it. Once armed with
// failAfter(n) the first n write operations (writes, truncations, syncs and
// deletions of the database and its journal) succeed and every later one
// fails with an I/O error, as a full or failing disk does.
class FailingStorage {
public:
    FailingStorage();
    ~FailingStorage();
    FailingStorage(const FailingStorage&) = delete;
    FailingStorage& operator=(const FailingStorage&) = delete;

    // Starts counting afresh; a negative count never fails.
    void failAfter(int operations);
    // Every operation succeeds again.
    void heal() { failAfter(-1); }

    // Write operations since the last failAfter().
    int operations() const;
    // Whether an operation failed since the last failAfter().
    bool failed() const;

    // Runs attempt with the disk failing after 0, 1, 2, ... operations, each
    // time followed by check(failed) on a healed disk, until a run meets no
    // failure. The number of runs that failed.
    int failEachOperationInTurn(const std::function<void()>& attempt, const std::function<void(bool failed)>& check,
                                int most = 500);
};

} // namespace testsupport
