/*
 * A scripted face-comparison component for tests. It keeps one process-wide Script under a mutex.
 * The static FakeFaceCheck functions write to it, and the objects that FakeFaceCheck_CreateObject
 * builds read from it. installInto registers the library holding this code in a program folder's
 * component registry. A test calls reset(), sets outcomes, and then runs the code that creates
 * objects and calls FaceCompare. Every call is recorded and can be read back with calls().
 */
#include "support/fake_facecheck/FakeFaceCheck.h"

#include "platform/component/ComponentObject.h"
#include "platform/component/ComponentRegistry.h"
#include "platform/component/ComponentServer.h"
#include "platform/component/DispatchObject.h"

#include <deque>
#include <mutex>

#include <dlfcn.h>

namespace testsupport {

namespace {

// Shared settings and records. Every field is read or written only while mutex is held.
struct Script {
    std::mutex mutex;
    FakeFaceOutcome fallback = FakeFaceOutcome::score(0);
    std::deque<FakeFaceOutcome> queued;
    platform::Variant result;
    std::string creationFailure;
    std::vector<FakeFaceCall> calls;
    int created = 0;
    // created counts objects since the last reset(). alive counts objects not yet destroyed.
    int alive = 0;
};

Script& script()
{
    // A function-local static is built on first use. It is shared by every object and every
    // FakeFaceCheck call in the process.
    static Script instance;
    return instance;
}

class FakeFaceCheckObject : public platform::DispatchObject {
public:
    FakeFaceCheckObject()
    {
        Script& s = script();
        std::lock_guard lock(s.mutex);
        // The check comes before the counters, so a failed creation is neither created nor alive.
        if (!s.creationFailure.empty())
            throw std::runtime_error(s.creationFailure);
        ++s.created;
        ++s.alive;
        // Method 1, "FaceCompare", takes 4 arguments.
        addMethod(1, "FaceCompare", 4, [](std::span<platform::Variant> args) { return faceCompare(args); });
    }

    ~FakeFaceCheckObject() override
    {
        Script& s = script();
        std::lock_guard lock(s.mutex);
        --s.alive;
    }

private:
    // Records the four arguments first, with the fourth as its value on entry. It then takes the
    // oldest queued outcome, or the fallback if the queue is empty. A failure raises its
    // description. Otherwise a similarity is written back into the fourth argument. Example: with
    // a default of score(0) and queue {score(70), fail("x")}, three calls write 70, raise "x", and
    // write 0.
    static platform::Variant faceCompare(std::span<platform::Variant> args)
    {
        Script& s = script();
        std::lock_guard lock(s.mutex);
        s.calls.push_back({args[0].toString(), args[1].toString(), args[2].toString(), args[3]});
        FakeFaceOutcome outcome = s.fallback;
        if (!s.queued.empty()) {
            outcome = s.queued.front();
            s.queued.pop_front();
        }
        if (!outcome.failure.empty())
            platform::raise(outcome.failure);
        if (outcome.similarity)
            args[3] = *outcome.similarity;
        // The scripted result is returned whatever outcome applied.
        return s.result;
    }
};

// Maps the identifier "ZorvexFace.FaceCheck" to the exported creation function below. Registration
// and unregistration both use it.
constexpr platform::ServedClass kClasses[] = {{"ZorvexFace.FaceCheck", "FakeFaceCheck_CreateObject"}};

} // namespace

// dladdr on one of its own functions gives the file name of the shared library that holds this
// code. That path goes into the program folder's registry file. If the path cannot be found, it
// throws.
void FakeFaceCheck::installInto(const std::filesystem::path& programDir)
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&FakeFaceCheck::installInto), &info) || !info.dli_fname)
        throw std::runtime_error("The fake face component cannot find its own library");
    platform::registerComponentLibrary(info.dli_fname, platform::ComponentRegistry::ofProgramFolder(programDir).file());
}

void FakeFaceCheck::reset()
{
    Script& s = script();
    std::lock_guard lock(s.mutex);
    s.fallback = FakeFaceOutcome::score(0);
    s.queued.clear();
    s.result = {};
    s.creationFailure.clear();
    s.calls.clear();
    s.created = 0;
    // alive is left alone: objects a test forgot to release still count.
}

void FakeFaceCheck::setDefault(FakeFaceOutcome outcome)
{
    std::lock_guard lock(script().mutex);
    // Queued outcomes still come first.
    script().fallback = std::move(outcome);
}

void FakeFaceCheck::queue(std::vector<FakeFaceOutcome> outcomes)
{
    std::lock_guard lock(script().mutex);
    // Appends after any outcomes still queued, so repeated calls add up in order.
    script().queued.insert(script().queued.end(), outcomes.begin(), outcomes.end());
}

void FakeFaceCheck::setResult(platform::Variant result)
{
    std::lock_guard lock(script().mutex);
    script().result = std::move(result);
}

void FakeFaceCheck::failCreationWith(std::string description)
{
    std::lock_guard lock(script().mutex);
    script().creationFailure = std::move(description);
}

std::vector<FakeFaceCall> FakeFaceCheck::calls()
{
    std::lock_guard lock(script().mutex);
    // Returns a copy, so the caller can read it while objects keep recording.
    return script().calls;
}

int FakeFaceCheck::objectsCreated()
{
    std::lock_guard lock(script().mutex);
    return script().created;
}

int FakeFaceCheck::objectsAlive()
{
    std::lock_guard lock(script().mutex);
    return script().alive;
}

} // namespace testsupport

// The first argument is ignored. Every request builds a FakeFaceCheckObject, whose constructor may
// throw the scripted creation failure.
CANDICAM_COMPONENT_EXPORT int FakeFaceCheck_CreateObject(const char*, platform::Dispatch** object, char* error,
                                                         std::size_t errorSize)
{
    return platform::createObject<testsupport::FakeFaceCheckObject>(object, error, errorSize);
}

CANDICAM_COMPONENT_EXPORT int CandicamRegisterServer(const char* registryFile, char* error, std::size_t errorSize)
{
    return platform::registerServer(registryFile, testsupport::kClasses,
                                    reinterpret_cast<const void*>(&CandicamRegisterServer), error, errorSize);
}

CANDICAM_COMPONENT_EXPORT int CandicamUnregisterServer(const char* registryFile, char* error, std::size_t errorSize)
{
    return platform::unregisterServer(registryFile, testsupport::kClasses, error, errorSize);
}
