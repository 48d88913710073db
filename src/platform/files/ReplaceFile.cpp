/*
 * Writes a file's new contents so that the target is either the old file or the whole new one.
 * writeReplacing first tries placeUnnamed, which writes an O_TMPFILE file and gives it the
 * target's name through its /proc descriptor path. If the target exists, placeUnnamed links the
 * file in under a temporary name and renames that over the target. Where the kernel, the file
 * system or /proc cannot do this, it falls back to placeNamed, which uses SaveFile's named
 * temporary file and commit. writeAll does the writing, mode setting and flush for both routes.
 */
#include "platform/files/ReplaceFile.h"

#include "platform/files/SaveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

namespace {

// Owns one descriptor and closes it on every return path; copying is deleted so that it is closed
// only once. A negative value means none.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }

private:
    int m_fd;
};

// Loops because write may take fewer bytes than asked, and retries on EINTR. fchmod sets the mode
// past the umask. fsync runs before any linking, so the contents reach the disk before the name
// does.
bool writeAll(int fd, std::string_view bytes, const WriteOptions& options, std::string* error)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *error = systemError();
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (options.exactMode && ::fchmod(fd, options.mode) != 0) {
        *error = systemError();
        return false;
    }
    if (options.sync && ::fsync(fd) != 0) {
        *error = systemError();
        return false;
    }
    return true;
}

// Unsupported sends writeReplacing to the named fallback; Failed leaves the reason in *error.
enum class Placed { Done, Failed, Unsupported };

// Through an unnamed file in the target's folder. Unsupported where the file
// system has no unnamed files or /proc is missing.
Placed placeUnnamed(const std::string& target, std::string_view bytes, const WriteOptions& options, std::string* error)
{
    // O_TMPFILE takes the folder's path. The file has no name until linkat, so any return before
    // that leaves nothing behind once fd closes.
    Descriptor fd(::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, options.mode));
    if (fd.get() < 0)
        return Placed::Unsupported;
    if (!writeAll(fd.get(), bytes, options, error))
        return Placed::Failed;
    // Linking the /proc path with AT_SYMLINK_FOLLOW names the open unnamed file. linkat never
    // overwrites, so an existing target gives EEXIST.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return !options.sync || syncFolderOf(target, error) ? Placed::Done : Placed::Failed;
    // Any other link error, such as a missing /proc, falls back; the bytes written so far are
    // dropped with the descriptor.
    if (errno != EEXIST)
        return Placed::Unsupported;
    // A file is there already: it is replaced through a temporary name.
    const std::string temporary = temporaryBeside(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return Placed::Unsupported;
    // replace removes the temporary link itself when the rename fails.
    if (!replace(temporary, target, error))
        return Placed::Failed;
    return !options.sync || syncFolderOf(target, error) ? Placed::Done : Placed::Failed;
}

// The fallback: SaveFile's open applies the mode and its commit flushes the file and the folder
// when sync is set.
bool placeNamed(const std::string& target, std::string_view bytes, const WriteOptions& options, std::string* error)
{
    SaveFile::Options saveOptions;
    saveOptions.mode = options.mode;
    saveOptions.exactMode = options.exactMode;
    saveOptions.sync = options.sync;
    SaveFile file(target, saveOptions);
    if (!file.open(error))
        return false;
    // exactMode and sync are cleared so that writeAll repeats neither open's fchmod nor commit's
    // fsync.
    WriteOptions written = options;
    written.exactMode = false; // set by open
    written.sync = false;      // done by commit
    return writeAll(file.descriptor(), bytes, written, error) && file.commit(error);
}

} // namespace

std::string temporaryBeside(const std::string& target)
{
    return uniqueNameBeside(target);
}

bool replace(const std::string& temporary, const std::string& target, std::string* error, Existing existing)
{
    // Keep uses RENAME_NOREPLACE, which fails with EEXIST where target exists; plain rename
    // replaces target in one step.
    const int moved = existing == Existing::Replace
        ? ::rename(temporary.c_str(), target.c_str())
        : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (moved == 0)
        return true;
    *error = systemError();
    ::unlink(temporary.c_str());
    return false;
}

bool writeReplacing(const std::string& target, std::string_view bytes, std::string* error, const WriteOptions& options)
{
    // Failed returns false at once without the fallback, since *error already holds the reason.
    const Placed placed = placeUnnamed(target, bytes, options, error);
    if (placed == Placed::Unsupported)
        return placeNamed(target, bytes, options, error);
    return placed == Placed::Done;
}

} // namespace platform::files
