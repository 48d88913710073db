#include "core/paths/FolderIndex.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace core {

void FolderIndex::Listing::add(const QString& name, bool folder)
{
    isDir.insert(name, folder);
    byFolded.insert(name.toCaseFolded(), name);
}

const FolderIndex::Listing& FolderIndex::listing(const QString& folder)
{
    auto found = m_listings.find(folder);
    if (found == m_listings.end()) {
        Listing entries;
        const QByteArray path = QFile::encodeName(folder);
        if (DIR* dir = ::opendir(path.constData())) {
            // The entry type comes with the listing; a lookup per name only
            // where the file system does not give it.
            while (const dirent* entry = ::readdir(dir)) {
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                bool isDir = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
                    struct stat info {};
                    isDir = ::fstatat(::dirfd(dir), name, &info, 0) == 0 && S_ISDIR(info.st_mode);
                }
                entries.add(QFile::decodeName(name), isDir);
            }
            ::closedir(dir);
        }
        found = m_listings.insert(folder, entries);
    }
    return *found;
}

FolderIndex::Found FolderIndex::resolve(const QString& base, const QStringList& parts)
{
    // A folder that exists stays there for the run; one that does not may
    // be made, so only the first is remembered.
    bool baseIsDir = m_existingBases.contains(base);
    if (!baseIsDir && QFileInfo(base).isDir()) {
        baseIsDir = true;
        m_existingBases.insert(base, true);
    }
    Found result{base, baseIsDir, baseIsDir};
    for (const QString& part : parts) {
        if (result.exists && result.isDir) {
            const Listing& entries = listing(result.path);
            // The exact spelling first: two names may differ only in case.
            QString name = entries.isDir.contains(part) ? part : entries.byFolded.value(part.toCaseFolded());
            if (!name.isEmpty()) {
                result.path += u'/' + name;
                result.isDir = entries.isDir.value(name);
                continue;
            }
        }
        result.path += u'/' + part;
        result.exists = false;
        result.isDir = false;
    }
    return result;
}

void FolderIndex::added(const QString& folder, const QString& name, bool isDir)
{
    const auto found = m_listings.find(folder);
    if (found != m_listings.end())
        found->add(name, isDir);
}

} // namespace core
