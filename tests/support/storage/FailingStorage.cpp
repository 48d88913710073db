/*
 * Installs a SQLite storage layer (a VFS) that passes every call to the default one but can make
 * write operations fail on demand. Each opened file is a File wrapper whose real file lies right
 * behind it, in the memory SQLite allocates. The io methods forward to that real file, except
 * writes, truncations and syncs; these, together with deletions at VFS level, first ask failNow.
 * All counting lives in one process-wide State: the FailingStorage constructor fills it and
 * registers the wrapper as the default, failAfter arms it, and the destructor puts the wrapped
 * storage back as the default.
 */
#include "support/storage/FailingStorage.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

struct State {
    // The default storage it wraps; kept after uninstalling, for the
    // connections that were opened through it.
    sqlite3_vfs* real = nullptr;
    bool installed = false;
    sqlite3_vfs vfs{};
    // Negative means never fail; otherwise it is the number of operations allowed before failing.
    int limit = -1;
    int operations = 0;
    // Stays true once set, until the next failAfter.
    bool failed = false;
};

State& state()
{
    static State s;
    return s;
}

// True when the next write operation is to fail.
bool failNow()
{
    State& s = state();
    // Counts even when the storage is not armed, so operations() reports how much writing a run
    // needed since the last failAfter or heal.
    ++s.operations;
    // With limit 2, operations 1 and 2 pass, and the third and every later one fail; limit 0 fails
    // the first.
    if (s.limit >= 0 && s.operations > s.limit) {
        s.failed = true;
        return true;
    }
    return false;
}

struct File {
    // The first member, so the sqlite3_file pointer SQLite passes in can be cast back to File.
    sqlite3_file base;
    sqlite3_file* real; // follows this struct in the same allocation
};

sqlite3_file* realOf(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file)->real;
}

int fileClose(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    // A file whose real open set no methods is closed only as far as the wrapper goes.
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}

int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xRead(real, buffer, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (failNow())
        return SQLITE_IOERR_WRITE;
    sqlite3_file* real = realOf(file);
    return real->pMethods->xWrite(real, buffer, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    if (failNow())
        return SQLITE_IOERR_TRUNCATE;
    sqlite3_file* real = realOf(file);
    return real->pMethods->xTruncate(real, size);
}

int fileSync(sqlite3_file* file, int flags)
{
    if (failNow())
        return SQLITE_IOERR_FSYNC;
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSync(real, flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileSize(real, size);
}

int fileLock(sqlite3_file* file, int level)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xLock(real, level);
}

int fileUnlock(sqlite3_file* file, int level)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xUnlock(real, level);
}

int fileReservedLock(sqlite3_file* file, int* out)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xCheckReservedLock(real, out);
}

int fileControl(sqlite3_file* file, int op, void* arg)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xFileControl(real, op, arg);
}

int fileSectorSize(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xSectorSize(real);
}

int fileCharacteristics(sqlite3_file* file)
{
    sqlite3_file* real = realOf(file);
    return real->pMethods->xDeviceCharacteristics(real);
}

// Version 1: no shared memory (no WAL) and no memory mapping, so that every
// page goes through xRead and xWrite.
const sqlite3_io_methods* fileMethods()
{
    // Built once on first use and shared by every wrapped file.
    static const sqlite3_io_methods methods = [] {
        sqlite3_io_methods m{};
        m.iVersion = 1;
        m.xClose = fileClose;
        m.xRead = fileRead;
        m.xWrite = fileWrite;
        m.xTruncate = fileTruncate;
        m.xSync = fileSync;
        m.xFileSize = fileSize;
        m.xLock = fileLock;
        m.xUnlock = fileUnlock;
        m.xCheckReservedLock = fileReservedLock;
        m.xFileControl = fileControl;
        m.xSectorSize = fileSectorSize;
        m.xDeviceCharacteristics = fileCharacteristics;
        return m;
    }();
    return &methods;
}

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* wrapper = reinterpret_cast<File*>(file);
    // szOsFile reserves sizeof(File) plus the real storage's size, so the real file starts right
    // after the wrapper.
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    // Zeroed so that the real pMethods stays null unless its xOpen sets it.
    std::memset(wrapper->real, 0, std::size_t(state().real->szOsFile));
    const int rc = state().real->xOpen(state().real, name, wrapper->real, flags, outFlags);
    // Null methods when the real open set none, so SQLite makes no further calls, not even xClose,
    // on a file that never opened.
    wrapper->base.pMethods = wrapper->real->pMethods ? fileMethods() : nullptr;
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    // Deleting a file, such as a journal, counts as a write operation.
    if (failNow())
        return SQLITE_IOERR_DELETE;
    return state().real->xDelete(state().real, name, syncDir);
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    // Calls that change nothing on disk pass straight to the wrapped storage and are never
    // counted.
    return state().real->xAccess(state().real, name, flags, out);
}

int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return state().real->xFullPathname(state().real, name, size, out);
}

void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    return state().real->xDlOpen(state().real, name);
}

void vfsDlError(sqlite3_vfs*, int size, char* out)
{
    state().real->xDlError(state().real, size, out);
}

void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return state().real->xDlSym(state().real, handle, symbol);
}

void vfsDlClose(sqlite3_vfs*, void* handle)
{
    state().real->xDlClose(state().real, handle);
}

int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return state().real->xRandomness(state().real, size, out);
}

int vfsSleep(sqlite3_vfs*, int microseconds)
{
    return state().real->xSleep(state().real, microseconds);
}

int vfsCurrentTime(sqlite3_vfs*, double* out)
{
    return state().real->xCurrentTime(state().real, out);
}

int vfsLastError(sqlite3_vfs*, int size, char* out)
{
    return state().real->xGetLastError(state().real, size, out);
}

int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return state().real->xCurrentTimeInt64(state().real, out);
}

} // namespace

FailingStorage::FailingStorage()
{
    State& s = state();
    // The state is one static, so a second instance would overwrite the first one's setup.
    if (s.installed)
        throw std::logic_error("one failing storage at a time");
    s.real = sqlite3_vfs_find(nullptr);
    // Version 2 or above is needed because xCurrentTimeInt64, a version 2 member, is forwarded.
    if (!s.real || s.real->iVersion < 2)
        throw std::runtime_error("no default storage to wrap");
    s.vfs = sqlite3_vfs{};
    s.vfs.iVersion = 2;
    // Room for the wrapper and, behind it, the real storage's file.
    s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
    s.vfs.mxPathname = s.real->mxPathname;
    s.vfs.zName = "candicam-failing-storage";
    s.vfs.xOpen = vfsOpen;
    s.vfs.xDelete = vfsDelete;
    s.vfs.xAccess = vfsAccess;
    s.vfs.xFullPathname = vfsFullPathname;
    s.vfs.xDlOpen = vfsDlOpen;
    s.vfs.xDlError = vfsDlError;
    s.vfs.xDlSym = vfsDlSym;
    s.vfs.xDlClose = vfsDlClose;
    s.vfs.xRandomness = vfsRandomness;
    s.vfs.xSleep = vfsSleep;
    s.vfs.xCurrentTime = vfsCurrentTime;
    s.vfs.xGetLastError = vfsLastError;
    s.vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    // Resets the counters before registration, so files opened from now on start unarmed.
    heal();
    // The second argument makes the wrapper the default, so every database opened while it exists
    // goes through it.
    if (sqlite3_vfs_register(&s.vfs, 1) != SQLITE_OK)
        throw std::runtime_error("cannot install the failing storage");
    s.installed = true;
}

FailingStorage::~FailingStorage()
{
    State& s = state();
    // Healed first, so nothing fails while the wrapper is being taken down.
    heal();
    sqlite3_vfs_unregister(&s.vfs);
    // Makes the wrapped storage the default again for databases opened after this.
    sqlite3_vfs_register(s.real, 1);
    s.installed = false;
}

void FailingStorage::failAfter(int operations)
{
    State& s = state();
    // Limit 0 fails the very first operation.
    s.limit = operations;
    s.operations = 0;
    s.failed = false;
}

int FailingStorage::operations() const
{
    return state().operations;
}

bool FailingStorage::failed() const
{
    return state().failed;
}

int FailingStorage::failEachOperationInTurn(const std::function<void()>& attempt,
                                            const std::function<void(bool failed)>& check, int most)
{
    int failures = 0;
    // allowed runs 0, 1, 2 and so on, up to most minus one.
    for (int allowed = 0; allowed < most; ++allowed) {
        SCOPED_TRACE(testing::Message() << "the disk fails after " << allowed << " operations");
        failAfter(allowed);
        attempt();
        const bool refused = failed();
        // Healed before check, so check can read the database and its files without meeting the
        // failing disk.
        heal();
        check(refused);
        // E.g. an attempt needing three operations fails with 0, 1 and 2 allowed and passes with
        // 3, so the result is 3.
        if (!refused)
            return failures;
        ++failures;
    }
    // Reached only when every run up to most met a failure; the result is then most.
    ADD_FAILURE() << "the run still meets a failure after " << most << " operations";
    return failures;
}

} // namespace testsupport
