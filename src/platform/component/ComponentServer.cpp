/*
 * Runs inside a component library as the bodies of its exported entries. It turns the host's C
 * calls into ComponentRegistry edits and catches every exception, returning 1 with the description
 * copied into the caller's buffer.
 */
#include "platform/component/ComponentServer.h"

#include "platform/component/ComponentRegistry.h"

#include <cstring>

#include <dlfcn.h>

namespace platform {

// The copy is cut to errorSize - 1 bytes so the terminator always fits; e.g. a 10-byte description
// in an 8-byte buffer keeps 7. A null buffer or a zero size writes nothing.
void copyDescription(const std::string& description, char* error, std::size_t errorSize) noexcept
{
    if (!error || errorSize == 0)
        return;
    const std::size_t n = std::min(description.size(), errorSize - 1);
    std::memcpy(error, description.data(), n);
    error[n] = '\0';
}

int registerServer(const char* registryFile, std::span<const ServedClass> classes, const void* addressInLibrary,
                   char* error, std::size_t errorSize) noexcept
{
    try {
        Dl_info info{};
        // dladdr names the file of the loaded object that contains the address, so the registry
        // records the path the library was actually loaded from.
        if (!dladdr(addressInLibrary, &info) || !info.dli_fname || !*info.dli_fname) {
            copyDescription("The component library cannot find its own file", error, errorSize);
            return 1;
        }
        ComponentRegistry registry(registryFile);
        // Each class is added in its own locked edit, so a failure midway leaves the earlier
        // classes registered.
        for (const ServedClass& served : classes)
            registry.add({served.progId, info.dli_fname, served.factory});
        return 0;
    } catch (const std::exception& failure) {
        copyDescription(failure.what(), error, errorSize);
        return 1;
    }
}

int unregisterServer(const char* registryFile, std::span<const ServedClass> classes, char* error,
                     std::size_t errorSize) noexcept
{
    try {
        ComponentRegistry registry(registryFile);
        for (const ServedClass& served : classes)
            registry.remove(served.progId);
        return 0;
    } catch (const std::exception& failure) {
        copyDescription(failure.what(), error, errorSize);
        return 1;
    }
}

} // namespace platform
