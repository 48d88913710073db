#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform::files {

// The one way a file is saved: written under a unique temporary name in the
// target's folder (created exclusively, so no other writer shares it), then
// flushed to the disk, renamed over the target and the folder flushed, so
// that after a crash or a power cut the target is the old file or the whole
// new one. A SaveFile destroyed without commit removes its temporary file.
// Plain C++: the image library and the component layer link it as well.
class SaveFile {
public:
    struct Options {
        // The new file's permissions, less the umask unless exactMode is set.
        mode_t mode = 0666;
        bool exactMode = false;
        // Flushes the file and its folder to the disk on commit.
        bool sync = true;
        // Refuses (and removes the temporary file) when target exists.
        bool keepExisting = false;
    };

    explicit SaveFile(std::string target);
    SaveFile(std::string target, const Options& options);
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;
    ~SaveFile();

    // Creates the temporary file; false with the system's reason in *error.
    bool open(std::string* error);
    int descriptor() const { return m_fd; }
    // A stdio stream over the temporary file, made on first use; commit
    // flushes and closes it. Null when it cannot be made.
    std::FILE* stream();
    const std::string& temporaryPath() const { return m_temporary; }

    // Puts the written file in the target's place; false with the reason,
    // the target unchanged and the temporary file removed.
    bool commit(std::string* error);
    // Removes the temporary file; the target is unchanged.
    void discard();

private:
    std::string m_target;
    Options m_options;
    std::string m_temporary;
    int m_fd = -1;
    std::FILE* m_stream = nullptr;
};

// A temporary name beside target, unique to this process and call: the
// process id, a counter and a random part. Whoever creates it creates it
// exclusively.
std::string uniqueNameBeside(const std::string& target);

// True when name (a bare file name) has the shape uniqueNameBeside gives to
// the temporary files of a target named targetName: what a write to that
// target cut short may have left in its folder.
bool isTemporaryNameOf(std::string_view name, std::string_view targetName);

// Puts a file made by someone else (a database copy, an archive) in target's
// place as SaveFile::commit does: finished is flushed to the disk, renamed
// over target and the folder flushed. On failure finished is removed and
// target is unchanged; false with the system's reason in *error.
bool commitFinished(const std::string& finished, const std::string& target, std::string* error,
                    bool keepExisting = false);

// Flushes a folder's entries (a rename or a new name in it) to the disk.
bool syncFolderOf(const std::string& path, std::string* error);

// Flushes the contents and names of many new files to the disk for about the
// cost of one flush, where a flush per file costs milliseconds each: the
// writeback of every file is started, each is waited for (a file whose
// write failed is told by name), and then each file system they are on is
// flushed once, which writes their sizes, places and names and empties the
// disk's cache. False with the path and the system's reason in *error.
bool syncFiles(const std::vector<std::string>& paths, std::string* error);

// The folder part of a path ("." for a bare name, "/" for a name at the root).
std::string folderOf(const std::string& path);

// The text of errno, for the error messages of this folder.
std::string systemError();

} // namespace platform::files
