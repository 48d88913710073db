#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform::files {

// Files that others read are written under a temporary name in the target's
// folder and renamed over the target once complete: a reader never sees half
// a file, and a failed write leaves the file that was there. Plain C++ so
// that the component layer uses it as well as the Qt program.

struct WriteOptions {
    // The new file's permissions, less the umask unless exactMode is set.
    mode_t mode = 0666;
    bool exactMode = false;
    // Flushes the file to the disk before it takes the target's name.
    bool sync = false;
};

// A temporary name beside target unique to this call (see uniqueNameBeside
// in SaveFile.h); whoever creates it creates it exclusively.
std::string temporaryBeside(const std::string& target);

enum class Existing { Replace, Keep };

// Renames temporary over target (or, with Existing::Keep, only where no
// target exists); on failure temporary is removed. false with the system's
// reason in *error.
bool replace(const std::string& temporary, const std::string& target, std::string* error,
             Existing existing = Existing::Replace);

// Writes bytes to target as described above. A new target is written to an
// unnamed file that is linked in under the target's name (one directory
// entry, as a plain copy costs) where the file system allows it. false with
// the system's reason in *error; target is then unchanged.
bool writeReplacing(const std::string& target, std::string_view bytes, std::string* error,
                    const WriteOptions& options = {});

} // namespace platform::files
