/*
 * Reads and rewrites the INI registry that maps programmatic identifiers to a library and a
 * factory. classes parses the whole file on every call, so find always sees the current contents.
 * Writers go through edit, which locks the file's folder, rereads the entries, applies a change
 * and replaces the file with a freshly formatted one. Identifiers and keys are compared ignoring
 * case per std::tolower. Entries lacking an identifier, library or factory are dropped on reading,
 * so any rewrite drops them from the file too.
 */
#include "platform/component/ComponentRegistry.h"
#include "platform/files/ReplaceFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

namespace {

// ranges::equal also compares lengths, so "Abc" and "abcd" differ. Characters go through unsigned
// char because tolower is undefined for negative values.
bool sameId(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Strips spaces, tabs and carriage returns from both ends, so files with CRLF line ends parse the
// same. All-blank text gives an empty string.
std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::vector<ComponentClass> parse(std::istream& in)
{
    std::vector<ComponentClass> classes;
    std::optional<ComponentClass> current;
    // Keeps the section being read only when all three values are present. It runs at every
    // section header and once more at end of input, so the last section is not lost.
    const auto flush = [&] {
        if (current && !current->progId.empty() && !current->library.empty() && !current->factory.empty())
            classes.push_back(*current);
        current.reset();
    };
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        // A line that starts with '[' and ends with ']' opens a section with a trimmed name, e.g.
        // "[ Foo.Bar ]" gives "Foo.Bar". A repeated section yields two entries, and find returns
        // the first.
        if (text.front() == '[' && text.back() == ']') {
            flush();
            current = ComponentClass{trimmed(std::string_view(text).substr(1, text.size() - 2)), {}, {}};
            continue;
        }
        // Lines before any section or without '=' are ignored. The split is at the first '=', so a
        // value may itself contain '='.
        const auto equals = text.find('=');
        if (!current || equals == std::string::npos)
            continue;
        const std::string key = trimmed(std::string_view(text).substr(0, equals));
        const std::string value = trimmed(std::string_view(text).substr(equals + 1));
        // Unknown keys are skipped, and a repeated key keeps its last value.
        if (sameId(key, "library"))
            current->library = value;
        else if (sameId(key, "factory"))
            current->factory = value;
    }
    flush();
    return classes;
}

// One section per entry, in vector order, after a comment line that parse skips.
std::string format(const std::vector<ComponentClass>& classes)
{
    std::ostringstream out;
    out << "; Component registry of this program folder, written by the components' self-registration.\n";
    for (const ComponentClass& entry : classes)
        out << "\n[" << entry.progId << "]\nlibrary=" << entry.library.string() << "\nfactory=" << entry.factory
            << "\n";
    return out.str();
}

// Called right after the failing system call, so errno still holds that call's error.
[[noreturn]] void failWithErrno(const std::string& what, const fs::path& path)
{
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// Holds an exclusive lock on the registry's folder while the file is edited.
class FolderLock {
public:
    // The lock is taken on the folder, not on the file, because the file is replaced by rename and
    // a lock on the old file would not stop a writer that opens the new one.
    explicit FolderLock(const fs::path& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0)
            failWithErrno("Cannot open the registry folder", folder);
        // EINTR restarts the blocking wait. Any other error closes the descriptor before throwing,
        // since the destructor does not run when the constructor throws.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                failWithErrno("Cannot lock the registry folder", folder);
            }
        }
    }
    ~FolderLock() { ::close(m_fd); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

} // namespace

ComponentRegistry::ComponentRegistry(fs::path file)
    : m_file(std::move(file))
{
}

ComponentRegistry ComponentRegistry::ofProgramFolder(const fs::path& programDir)
{
    return ComponentRegistry(programDir / kFileName);
}

std::vector<ComponentClass> ComponentRegistry::classes() const
{
    std::error_code error;
    // A missing file means an empty registry. A failing existence check sets error instead of
    // throwing, and also yields an empty list.
    if (!fs::exists(m_file, error))
        return {};
    std::ifstream in(m_file);
    if (!in)
        failWithErrno("Cannot read the component registry", m_file);
    return parse(in);
}

std::optional<ComponentClass> ComponentRegistry::find(std::string_view progId) const
{
    // The vector returned by classes() lives until the loop ends, so the matching entry can be
    // moved out of it.
    for (ComponentClass& entry : classes()) {
        if (sameId(entry.progId, progId))
            return std::move(entry);
    }
    return std::nullopt;
}

fs::path ComponentRegistry::libraryPath(const ComponentClass& entry) const
{
    // A relative entry is resolved against the registry's folder, made absolute from the current
    // directory; e.g. registry "prog/components.ini" and library "libX.so" give
    // "<cwd>/prog/libX.so".
    if (entry.library.is_absolute())
        return entry.library;
    return fs::absolute(m_file).parent_path() / entry.library;
}

template <class Edit>
void ComponentRegistry::edit(Edit&& change)
{
    // The folder is created first so that the first registration in a new program folder can lock
    // it. A failure there is left for the lock's open to report.
    const fs::path folder = fs::absolute(m_file).parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    FolderLock lock(folder);
    // Entries are reread under the lock, so each writer applies its change on top of what
    // concurrent writers have already stored.
    std::vector<ComponentClass> entries = classes();
    change(entries);
    platform::files::WriteOptions options;
    options.mode = 0644;
    options.sync = true;
    std::string reason;
    if (!platform::files::writeReplacing(fs::absolute(m_file).string(), format(entries), &reason, options))
        throw std::runtime_error("Cannot write " + m_file.string() + ": " + reason);
}

void ComponentRegistry::add(ComponentClass entry)
{
    if (entry.progId.empty() || entry.library.empty() || entry.factory.empty())
        throw std::runtime_error("A component entry needs an identifier, a library and a factory");
    // Inside the registry's folder the library is kept relative to it.
    const fs::path folder = fs::weakly_canonical(fs::absolute(m_file).parent_path());
    // weakly_canonical resolves symbolic links and ".." in the existing part of both paths, so a
    // library reached through a link into the folder still counts as inside it.
    const fs::path library = fs::weakly_canonical(fs::absolute(entry.library));
    const fs::path relative = library.lexically_relative(folder);
    // An empty result (no common root) or a first component ".." (outside the folder) keeps the
    // absolute path. E.g. folder /opt/p with /opt/p/lib/libX.so stores lib/libX.so, while
    // /opt/q/libX.so stays absolute.
    if (!relative.empty() && *relative.begin() != "..")
        entry.library = relative;
    edit([&](std::vector<ComponentClass>& entries) {
        const auto it =
            std::ranges::find_if(entries, [&](const ComponentClass& e) { return sameId(e.progId, entry.progId); });
        if (it != entries.end())
            *it = entry;
        else
            entries.push_back(entry);
    });
}

void ComponentRegistry::remove(std::string_view progId)
{
    edit([&](std::vector<ComponentClass>& entries) {
        // Every matching entry is removed, duplicates included. An identifier that is absent still
        // rewrites the file with the same entries.
        std::erase_if(entries, [&](const ComponentClass& e) { return sameId(e.progId, progId); });
    });
}

} // namespace platform
