// libZorvexFace: serves "ZorvexFace.FaceCheck", whose one method
// FaceCompare(onsite, registration, cascade, similarity) writes the
// similarity of the faces on two photos (0-100) into its fourth argument.
// The models are read from models/ beside the library, once per object; the
// object keeps the descriptors of the registration photos it has described,
// so that a pass over a whole site describes each of them once.

#include "facecheck/FaceChecker.h"

#include "platform/component/ComponentServer.h"
#include "platform/component/DispatchObject.h"

#include <dlfcn.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgId = "ZorvexFace.FaceCheck";
constexpr int kFaceCompareId = 1;

fs::path libraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&libraryFolder), &info) || !info.dli_fname)
        throw std::runtime_error("The face-comparison component cannot find its own folder");
    return fs::absolute(info.dli_fname).parent_path();
}

std::string pathArgument(const platform::Variant& value, const char* what)
{
    if (value.type() != platform::Variant::Type::String)
        platform::raise(std::string("FaceCompare: the ") + what + " must be a path");
    return value.toString();
}

class FaceCheck : public platform::DispatchObject {
public:
    FaceCheck() : m_checker(libraryFolder() / "models")
    {
        addMethod(kFaceCompareId, "FaceCompare", 4, [this](std::span<platform::Variant> args) {
            const int similarity = m_checker.compare(pathArgument(args[0], "on-site photo"),
                                                     pathArgument(args[1], "registration photo"),
                                                     pathArgument(args[2], "face-detection file"));
            args[3] = similarity;
            return platform::Variant(similarity);
        });
    }

private:
    facecheck::FaceChecker m_checker;
};

constexpr platform::ServedClass kClasses[] = {{kProgId, "ZorvexFace_CreateObject"}};

} // namespace

CANDICAM_COMPONENT_EXPORT int ZorvexFace_CreateObject(const char*, platform::Dispatch** object, char* error,
                                                      std::size_t errorSize)
{
    return platform::createObject<FaceCheck>(object, error, errorSize);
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
