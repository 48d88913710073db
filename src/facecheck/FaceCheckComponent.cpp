// libZorvexFace: serves "ZorvexFace.FaceCheck", whose one method
// FaceCompare(onsite, registration, cascade, similarity) writes the
// similarity of the faces on two photos (0-100) into its fourth argument.
// The models are read from models/ beside the library, once per object; the
// object keeps the descriptors of the registration photos it has described,
// so that a pass over a whole site describes each of them once. An object
// serves one thread at a time; callers comparing on several threads make one
// object per thread, and while several objects live their OpenCV loops run
// on the threads that call them (OpenCvLoops).

#include "core/face/FaceCheckContract.h"
#include "facecheck/FaceChecker.h"
#include "facecheck/OpenCvLoops.h"

#include "platform/component/ComponentServer.h"
#include "platform/component/DispatchObject.h"

#include <dlfcn.h>

namespace {

namespace fs = std::filesystem;

constexpr int kFaceCompareId = 1;

fs::path libraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&libraryFolder), &info) || !info.dli_fname)
        throw std::runtime_error("人脸比对组件找不到自己所在的文件夹");
    return fs::absolute(info.dli_fname).parent_path();
}

std::string pathArgument(const platform::Variant& value, const char* what)
{
    if (value.type() != platform::Variant::Type::String)
        platform::raise(std::string("FaceCompare：") + what + "必须是路径");
    return value.toString();
}

class FaceCheck : public platform::DispatchObject {
public:
    FaceCheck()
        : m_checker(loadChecker())
    {
        addMethod(kFaceCompareId, core::face::kFaceCompareMember, 4, [this](std::span<platform::Variant> args) {
            const std::string onsite = pathArgument(args[0], "现场照片");
            const std::string registration = pathArgument(args[1], "报名照片");
            const std::string cascade = pathArgument(args[2], "人脸检测文件");
            int similarity = 0;
            try {
                const facecheck::OpenCvLoops::Work work;
                similarity = m_checker.compare(onsite, registration, cascade);
            } catch (const facecheck::UnreadablePicture& error) {
                // Only the on-site photo fails the call this way: callers
                // tell it from other failures by its number.
                platform::raise(error.what(), core::face::kOnsitePhotoUnreadable);
            }
            args[3] = similarity;
            return platform::Variant(similarity);
        });
    }

private:
    static facecheck::FaceChecker loadChecker()
    {
        const facecheck::OpenCvLoops::Work work;
        return facecheck::FaceChecker(libraryFolder() / "models");
    }

    // Comes before the checker and goes after it.
    facecheck::OpenCvLoops::User m_user;
    facecheck::FaceChecker m_checker;
};

constexpr platform::ServedClass kClasses[] = {{core::face::kFaceCheckProgId, "ZorvexFace_CreateObject"}};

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
