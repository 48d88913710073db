// libCardovo: serves the ID-card reader control "CARDOVO.CardovoCtrl.1".
// The reader vendor's libraries are loaded from the folder this library
// lies in (the program folder).

#include "cardreader/control/CardovoControl.h"

#include "platform/component/ComponentServer.h"

#include <dlfcn.h>

namespace {

// Uses dladdr on this function to find the file of the shared library holding it and returns that
// file's folder, made absolute; throws when no file name is found.
std::filesystem::path libraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&libraryFolder), &info) || !info.dli_fname)
        throw std::runtime_error("The ID-card reader control cannot find its own folder");
    return std::filesystem::absolute(info.dli_fname).parent_path();
}

class Cardovo : public cardreader::CardovoControl {
public:
    // Gives createObject a default constructor that passes the library's own folder as the vendor
    // folder.
    Cardovo()
        : CardovoControl(libraryFolder())
    {
    }
};

// The one class this library serves: its prog id with the name of its exported create function,
// the table used by both registration calls.
constexpr platform::ServedClass kClasses[] = {{cardreader::CardovoControl::kProgId, "Cardovo_CreateObject"}};

} // namespace

CANDICAM_COMPONENT_EXPORT int Cardovo_CreateObject(const char*, platform::Dispatch** object, char* error,
                                                   std::size_t errorSize)
{
    // The first argument is not read; every request creates a Cardovo.
    return platform::createObject<Cardovo>(object, error, errorSize);
}

CANDICAM_COMPONENT_EXPORT int CandicamRegisterServer(const char* registryFile, char* error, std::size_t errorSize)
{
    return platform::registerServer(registryFile, kClasses, reinterpret_cast<const void*>(&CandicamRegisterServer),
                                    error, errorSize);
}

CANDICAM_COMPONENT_EXPORT int CandicamUnregisterServer(const char* registryFile, char* error, std::size_t errorSize)
{
    return platform::unregisterServer(registryFile, kClasses, error, errorSize);
}
