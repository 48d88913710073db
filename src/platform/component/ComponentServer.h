#pragma once

// What a component library needs to serve its classes: the signatures of its
// exported entries and helpers for their bodies.
//
// A component library exports, with C linkage:
//   int CandicamRegisterServer(const char* registryFile, char* error, size_t errorSize);
//   int CandicamUnregisterServer(const char* registryFile, char* error, size_t errorSize);
// and, for each class, the factory named in its registry entry:
//   int <factory>(const char* progId, platform::Dispatch** object, char* error, size_t errorSize);
// Each returns 0 on success; otherwise it writes a description into error.
// No exception crosses these entries.

#include "platform/component/Dispatch.h"

#include <cstddef>
#include <span>

#define CANDICAM_COMPONENT_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform {

inline constexpr const char* kRegisterServerEntry = "CandicamRegisterServer";
inline constexpr const char* kUnregisterServerEntry = "CandicamUnregisterServer";

using RegisterServerEntry = int(const char* registryFile, char* error, std::size_t errorSize);
using ComponentFactory = int(const char* progId, Dispatch** object, char* error, std::size_t errorSize);

struct ServedClass {
    const char* progId;
    const char* factory;
};

// Copies a description into an entry's error buffer (always terminated).
void copyDescription(const std::string& description, char* error, std::size_t errorSize) noexcept;

// Bodies of the registration entries. addressInLibrary is any address inside
// the calling library (its entry function), which tells where it lies.
int registerServer(const char* registryFile, std::span<const ServedClass> classes, const void* addressInLibrary,
                   char* error, std::size_t errorSize) noexcept;
int unregisterServer(const char* registryFile, std::span<const ServedClass> classes, char* error,
                     std::size_t errorSize) noexcept;

// Body of a factory: constructs T; a constructor that throws becomes the
// creation failure.
template <class T>
int createObject(Dispatch** object, char* error, std::size_t errorSize) noexcept
{
    try {
        *object = new T();
        return 0;
    } catch (const std::exception& failure) {
        copyDescription(failure.what(), error, errorSize);
    } catch (...) {
        copyDescription("Unknown failure while creating the object", error, errorSize);
    }
    *object = nullptr;
    return 1;
}

} // namespace platform
