/*
 * Bounded random-access reads, either from a regular file through pread or from a caller's memory
 * buffer; a read that cannot be completed fails instead of returning short.
 */
#include "imaging/io/ByteSource.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imvertia {

std::unique_ptr<FileSource> FileSource::open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    // Only regular files are accepted: st_size gives their length, and the bounds check in readAt
    // relies on it.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileSource>(new FileSource(fd, std::uint64_t(info.st_size)));
}

FileSource::~FileSource()
{
    ::close(m_fd);
}

bool FileSource::readAt(std::uint64_t offset, void* out, std::size_t count)
{
    // The check is written so that nothing overflows. Example: with size 100, offset 90 and count
    // 20, the read fails because 20 > 10.
    if (offset > m_size || count > m_size - offset)
        return false;
    auto* target = static_cast<std::uint8_t*>(out);
    while (count > 0) {
        // pread may return fewer bytes than asked; the loop resumes at the new offset.
        const ssize_t got = ::pread(m_fd, target, count, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // error, or the file shrank meanwhile
        target += got;
        offset += std::uint64_t(got);
        count -= std::size_t(got);
    }
    return true;
}

bool MemorySource::readAt(std::uint64_t offset, void* out, std::size_t count)
{
    if (offset > m_size || count > m_size - offset)
        return false;
    // A zero-count read succeeds without touching either buffer.
    if (count > 0)
        std::memcpy(out, m_data + offset, count);
    return true;
}

} // namespace imvertia
