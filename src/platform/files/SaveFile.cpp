/*
 * Implements SaveFile and the helpers behind every save here: unique temporary names and their
 * recognition, flushes of files and folders, and the final rename. A SaveFile runs open, then
 * writes through descriptor() or stream(), then commit or discard. open creates an exclusive
 * temporary file beside the target. commit flushes, closes and renames it over the target, then
 * flushes the folder. discard closes and removes whatever temporary is held, and the destructor
 * and each open run it. commitFinished applies the same flush, rename, flush order to a file
 * written elsewhere, and syncFiles batches the flushes of many files.
 */
#include "platform/files/SaveFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

// Reads errno as it stands, so it must be called before any other call can change errno.
std::string systemError()
{
    return std::strerror(errno);
}

// "a/b" gives "a", "b" gives ".", "/b" gives "/", and "a/" gives "a".
std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// Closes the descriptor whatever fsync returns; the fsync error is the one reported.
bool syncPath(const std::string& path, int flags, std::string* error)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    if (!synced)
        *error = systemError();
    ::close(fd);
    return synced;
}

// The source is unlinked on failure, so a refused rename leaves no temporary file behind.
bool renameInto(const std::string& from, const std::string& target, bool keepExisting, std::string* error)
{
    const int moved = keepExisting ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
                                   : ::rename(from.c_str(), target.c_str());
    if (moved == 0)
        return true;
    *error = systemError();
    ::unlink(from.c_str());
    return false;
}

} // namespace

std::string uniqueNameBeside(const std::string& target)
{
    // pid and counter make the name unique in this process; the salt keeps a
    // leftover of an earlier process with the same pid out of the way. No
    // thread_local: the component libraries that link this are loaded and
    // unloaded at run time, which dynamic TLS does not survive under the
    // leak checker.
    static std::atomic<unsigned> counter{0};
    // Drawn once per process.
    static const unsigned salt = std::random_device{}();
    const std::string::size_type slash = target.find_last_of('/');
    // The folder keeps its trailing slash and the name gains a leading dot. For example,
    // "/data/a.jpg" in process 42 on the first call gives "/data/.a.jpg.42-0-<salt>.part".
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-"
        + std::to_string(salt) + ".part";
}

bool isTemporaryNameOf(std::string_view name, std::string_view targetName)
{
    // "." target "." pid "-" counter "-" salt ".part", each number in decimal.
    constexpr std::string_view kEnd = ".part";
    // The name must be longer than "." target "." ".part", so at least one character of numbers is
    // left. For target "a.jpg" that means more than 12 characters.
    if (targetName.empty() || name.size() <= targetName.size() + 2 + kEnd.size() || name.front() != '.'
        || name.substr(1, targetName.size()) != targetName || name[targetName.size() + 1] != '.'
        || !name.ends_with(kEnd))
        return false;
    const std::string_view numbers =
        name.substr(targetName.size() + 2, name.size() - targetName.size() - 2 - kEnd.size());
    // Counts digit runs split by '-'. A dash counts only after a digit, and only two are allowed.
    // "42-0-7" passes; "42--7", "42-0", "-1-2-3" and "1-2-3-4" fail.
    int parts = 1;
    bool digitBefore = false;
    for (const char c : numbers) {
        if (c == '-' && digitBefore && parts < 3) {
            ++parts;
            digitBefore = false;
        } else if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else {
            return false;
        }
    }
    return parts == 3 && digitBefore;
}

bool syncFolderOf(const std::string& path, std::string* error)
{
    return syncPath(folderOf(path), O_RDONLY | O_DIRECTORY, error);
}

bool syncFiles(const std::vector<std::string>& paths, std::string* error)
{
    // Started on all first, the writes go to the disk together; the waits
    // then mostly find them done.
    for (const std::string& path : paths) {
        // A path that cannot be opened is skipped here; the second pass opens it again and reports
        // it by name.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue; // told by the wait below
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
    }
    // One open file on each file system met, kept for its flush.
    struct FileSystem {
        dev_t device;
        int fd;
        const std::string* path;
    };
    std::vector<FileSystem> fileSystems;
    // Closes the current descriptor and every kept one, so no error return leaves a descriptor
    // open.
    const auto fail = [&](const std::string& path, int fd) {
        *error = path + ": " + systemError();
        if (fd >= 0)
            ::close(fd);
        for (const FileSystem& known : fileSystems)
            ::close(known.fd);
        return false;
    };
    // The wait reports a write that failed in the background since the file
    // was written, which the flush of a whole file system does not tell once
    // another process was told.
    constexpr unsigned kWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::sync_file_range(fd, 0, 0, kWait) != 0 || ::fstat(fd, &info) != 0)
            return fail(path, fd);
        bool known = false;
        // Compares st_dev, the file system's device. A file on a device already seen is closed at
        // once, so at most one descriptor per file system stays open.
        for (const FileSystem& fileSystem : fileSystems)
            known = known || fileSystem.device == info.st_dev;
        if (known)
            ::close(fd);
        else
            fileSystems.push_back({info.st_dev, fd, &path});
    }
    while (!fileSystems.empty()) {
        const FileSystem last = fileSystems.back();
        // Popped before syncfs so that fail, which closes last.fd itself, does not close it a
        // second time.
        fileSystems.pop_back();
        if (::syncfs(last.fd) != 0)
            return fail(*last.path, last.fd);
        ::close(last.fd);
    }
    return true;
}

bool commitFinished(const std::string& finished, const std::string& target, std::string* error, bool keepExisting)
{
    // Contents reach the disk before the rename, so the target's name never points at unflushed
    // data.
    if (!syncPath(finished, O_RDONLY, error)) {
        ::unlink(finished.c_str());
        return false;
    }
    // Unlike commit, this always flushes the folder, since there is no sync option here.
    // renameInto removes finished when the rename fails.
    return renameInto(finished, target, keepExisting, error) && syncFolderOf(target, error);
}

SaveFile::SaveFile(std::string target)
    : SaveFile(std::move(target), Options())
{
}

SaveFile::SaveFile(std::string target, const Options& options)
    : m_target(std::move(target))
    , m_options(options)
{
}

SaveFile::~SaveFile()
{
    discard();
}

bool SaveFile::open(std::string* error)
{
    // Drops any earlier temporary file, so open may be called again. An empty target or one ending
    // in '/' is refused with EISDIR.
    discard();
    if (m_target.empty() || m_target.back() == '/') {
        *error = std::strerror(EISDIR);
        return false;
    }
    // Retries only on EEXIST, a leftover with the same name, for up to 16 names; any other error
    // stops at once. O_EXCL keeps the file from being shared.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = uniqueNameBeside(m_target);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m_options.mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *error = systemError();
            return false;
        }
        m_fd = fd;
        m_temporary = std::move(candidate);
        // fchmod sets the mode past the umask. On failure, discard removes the file just created.
        if (m_options.exactMode && ::fchmod(m_fd, m_options.mode) != 0) {
            *error = systemError();
            discard();
            return false;
        }
        return true;
    }
    *error = std::strerror(EEXIST);
    return false;
}

std::FILE* SaveFile::stream()
{
    // The stream takes over m_fd, so commit and discard then close through the stream only. If
    // fdopen fails, null is returned and the next call tries again.
    if (!m_stream && m_fd >= 0)
        m_stream = ::fdopen(m_fd, "wb");
    return m_stream;
}

bool SaveFile::commit(std::string* error)
{
    if (m_fd < 0) {
        *error = std::strerror(EBADF);
        return false;
    }
    bool written = true;
    if (m_stream) {
        // ferror catches an earlier failed stream write; fflush writes out what is still buffered.
        written = std::ferror(m_stream) == 0 && std::fflush(m_stream) == 0;
        if (!written)
            *error = systemError();
    }
    if (written && m_options.sync && ::fsync(m_fd) != 0) {
        written = false;
        *error = systemError();
    }
    // A delayed write error shows at close.
    const bool closed = m_stream ? std::fclose(m_stream) == 0 : ::close(m_fd) == 0;
    if (written && !closed)
        *error = systemError();
    m_stream = nullptr;
    m_fd = -1;
    // State is cleared before the rename so that the destructor's discard unlinks nothing; the
    // moved-from string is cleared explicitly.
    const std::string temporary = std::move(m_temporary);
    m_temporary.clear();
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (!renameInto(temporary, m_target, m_options.keepExisting, error))
        return false;
    return !m_options.sync || syncFolderOf(m_target, error);
}

void SaveFile::discard()
{
    // fclose also closes the descriptor under the stream, hence the else.
    if (m_stream)
        std::fclose(m_stream);
    else if (m_fd >= 0)
        ::close(m_fd);
    m_stream = nullptr;
    m_fd = -1;
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace platform::files
