/*
 * Forwards FaceCompare to the build's real face-check component and sums the time spent inside it.
 * installInto first saves the real program folder's registry file in g_realRegistry. It then
 * registers this library, found through dladdr, in the benchmark folder's registry. Objects
 * created later through TimedFaceCheck_CreateObject build their real object from that saved
 * registry. The totals are process-wide atomics, so calls from several worker threads add up, and
 * reset clears them between runs.
 */
#include "TimedFaceCheck.h"

#include "platform/component/ComponentObject.h"
#include "platform/component/ComponentRegistry.h"
#include "platform/component/ComponentServer.h"
#include "platform/component/DispatchObject.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include <dlfcn.h>

namespace bench {

namespace {

// These totals are summed over every object and thread, read by faceCompareSeconds and calls, and
// zeroed by reset.
std::atomic<long long> g_nanoseconds{0};
std::atomic<long long> g_calls{0};
// Guards g_realRegistry, which installInto writes and each new object's constructor reads.
std::mutex g_mutex;
std::filesystem::path g_realRegistry;

class TimedFaceCheckObject : public platform::DispatchObject {
public:
    TimedFaceCheckObject()
        : m_real(platform::ComponentObject::create(realRegistry(), "ZorvexFace.FaceCheck"))
        , m_faceCompare(m_real.memberId("FaceCompare"))
    {
        // Registered as dispatch id 1 taking four arguments; the timer covers only the real
        // invoke, not the building of the forwarded argument list.
        addMethod(1, "FaceCompare", 4, [this](std::span<platform::Variant> args) {
            std::vector<platform::Argument> forwarded;
            for (platform::Variant& arg : args)
                forwarded.push_back(platform::Argument::ref(arg));
            const auto start = std::chrono::steady_clock::now();
            platform::Variant result = m_real.invoke(m_faceCompare, platform::InvokeKind::Method, forwarded);
            g_nanoseconds +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
            ++g_calls;
            return result;
        });
    }

private:
    static std::filesystem::path realRegistry()
    {
        std::lock_guard lock(g_mutex);
        return g_realRegistry;
    }

    platform::ComponentObject m_real;
    int m_faceCompare;
};

constexpr platform::ServedClass kClasses[] = {{"ZorvexFace.FaceCheck", "TimedFaceCheck_CreateObject"}};

} // namespace

void TimedFaceCheck::installInto(const std::filesystem::path& programDir, const std::filesystem::path& realProgramDir)
{
    {
        std::lock_guard lock(g_mutex);
        g_realRegistry = platform::ComponentRegistry::ofProgramFolder(realProgramDir).file();
    }
    Dl_info info{};
    // dladdr on one of this library's own functions yields the path of the shared object it was
    // loaded from, and that path is what gets registered.
    if (!dladdr(reinterpret_cast<const void*>(&TimedFaceCheck::installInto), &info) || !info.dli_fname)
        throw std::runtime_error("The timing face component cannot find its own library");
    platform::registerComponentLibrary(info.dli_fname, platform::ComponentRegistry::ofProgramFolder(programDir).file());
}

double TimedFaceCheck::faceCompareSeconds()
{
    return double(g_nanoseconds) / 1e9;
}

long long TimedFaceCheck::calls()
{
    return g_calls;
}

void TimedFaceCheck::reset()
{
    g_nanoseconds = 0;
    g_calls = 0;
}

} // namespace bench

CANDICAM_COMPONENT_EXPORT int TimedFaceCheck_CreateObject(const char*, platform::Dispatch** object, char* error,
                                                          std::size_t errorSize)
{
    return platform::createObject<bench::TimedFaceCheckObject>(object, error, errorSize);
}

CANDICAM_COMPONENT_EXPORT int CandicamRegisterServer(const char* registryFile, char* error, std::size_t errorSize)
{
    return platform::registerServer(registryFile, bench::kClasses,
                                    reinterpret_cast<const void*>(&CandicamRegisterServer), error, errorSize);
}

CANDICAM_COMPONENT_EXPORT int CandicamUnregisterServer(const char* registryFile, char* error, std::size_t errorSize)
{
    return platform::unregisterServer(registryFile, bench::kClasses, error, errorSize);
}
