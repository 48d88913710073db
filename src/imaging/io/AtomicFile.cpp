/*
 * Creates a uniquely named hidden file next to the target, hands its stdio stream to the caller,
 * and on commit syncs it and renames it over the target. open must succeed before stream or commit
 * do anything. A temporary file that never became the target is unlinked either by commit's
 * failure path or by discard in the destructor.
 */
#include "imaging/io/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace imvertia {

namespace {

// The name stays in the target's folder, so the rename stays within one file system. Example:
// "out/a.jpg" gives "out/.a.jpg.<pid>-<counter>-<random>.part".
std::string temporaryNameFor(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    static thread_local std::minstd_rand random{std::random_device{}()};
    const std::string::size_type slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-"
        + std::to_string(random()) + ".part";
}

} // namespace

AtomicFile::AtomicFile(std::string target)
    : m_target(std::move(target))
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

bool AtomicFile::open()
{
    // An empty path, or one naming a folder, has no file name to derive.
    if (m_target.empty() || m_target.back() == '/')
        return false;
    // O_EXCL never reuses an existing file; on a name clash a new name is tried, up to 8 times in
    // all.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string candidate = temporaryNameFor(m_target);
        // 0666 so that the umask decides, as for any new file.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_stream = ::fdopen(fd, "wb");
        if (!m_stream) {
            ::close(fd);
            ::unlink(candidate.c_str());
            return false;
        }
        // Recorded only once the stream exists, so discard never unlinks a file it did not create.
        m_temporary = std::move(candidate);
        return true;
    }
    return false;
}

bool AtomicFile::commit()
{
    if (!m_stream)
        return false;
    // On disk before it takes the target's name: after a power cut the
    // target is the old file or the whole new one, never an empty one.
    const bool written = std::ferror(m_stream) == 0 && std::fflush(m_stream) == 0 && ::fsync(::fileno(m_stream)) == 0;
    const bool closed = std::fclose(m_stream) == 0;
    m_stream = nullptr;
    // The temporary file is removed on any failure, and the target is left untouched.
    if (!written || !closed || std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
        return false;
    }
    m_temporary.clear();
    return true;
}

void AtomicFile::discard()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace imvertia
