#pragma once

#include <cstdio>
#include <string>

namespace imvertia {

// Writes a file under a temporary name in the target's folder and renames it
// into place on commit, so that readers never see half a file and a failed
// write leaves nothing behind. Without commit the temporary file is removed.
class AtomicFile {
public:
    explicit AtomicFile(std::string target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Creates the temporary file; false when it cannot be created.
    bool open();
    std::FILE* stream() const { return m_stream; }
    // Flushes, syncs to disk, closes and renames into place; false (and
    // nothing left) on error.
    bool commit();

private:
    void discard();

    std::string m_target;
    std::string m_temporary;
    std::FILE* m_stream = nullptr;
};

} // namespace imvertia
