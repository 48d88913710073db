#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One registered class: its programmatic identifier, the library that serves
// it and the name of the library's exported factory.
struct ComponentClass {
    std::string progId;
    std::filesystem::path library; // absolute, or relative to the registry's folder
    std::string factory;

    friend bool operator==(const ComponentClass&, const ComponentClass&) = default;
};

// The registry file of a program folder (an INI file, one section per
// identifier):
//
//   [ZorvexFace.FaceCheck]
//   library=libZorvexFace.so
//   factory=ZorvexFace_CreateObject
//
// Identifiers compare without regard to case. A library inside the
// registry's folder is written relative to it, so the program folder can be
// moved. Writers lock the folder and replace the file by rename, so
// components registering at the same time keep each other's entries.
class ComponentRegistry {
public:
    static constexpr const char* kFileName = "components.ini";

    explicit ComponentRegistry(std::filesystem::path file);
    static ComponentRegistry ofProgramFolder(const std::filesystem::path& programDir);

    const std::filesystem::path& file() const { return m_file; }

    // Every complete entry; none when the file does not exist. Throws
    // std::runtime_error when an existing file cannot be read.
    std::vector<ComponentClass> classes() const;
    std::optional<ComponentClass> find(std::string_view progId) const;

    // The library of an entry as an absolute path.
    std::filesystem::path libraryPath(const ComponentClass& entry) const;

    // Adds or replaces the entry of entry.progId. Throws std::runtime_error.
    void add(ComponentClass entry);
    // Removes the entry of progId when present. Throws std::runtime_error.
    void remove(std::string_view progId);

private:
    template <class Edit>
    void edit(Edit&& change);

    std::filesystem::path m_file;
};

} // namespace platform
