#pragma once

// A stand-in for the face-comparison component in tests: registered under the
// real identifier "ZorvexFace.FaceCheck" in a test program folder, it answers
// FaceCompare with scripted similarities or failures and records every call.
// State is process-wide (the component library is loaded once); call reset()
// in each test's set-up.

#include "platform/component/Variant.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#define FAKE_FACECHECK_API __attribute__((visibility("default")))

namespace testsupport {

// What one FaceCompare call does.
struct FakeFaceOutcome {
    std::optional<int> similarity; // written into the fourth argument; nullopt leaves it as it is
    std::string failure;           // when not empty, the call raises this description instead

    static FakeFaceOutcome score(int similarity) { return {similarity, {}}; }
    static FakeFaceOutcome fail(std::string description) { return {std::nullopt, std::move(description)}; }
    static FakeFaceOutcome writeNothing() { return {}; }
};

// One recorded FaceCompare call: the arguments as the fake received them.
struct FakeFaceCall {
    std::string onsite;
    std::string registration;
    std::string cascade;
    platform::Variant similarityOnEntry;
};

class FAKE_FACECHECK_API FakeFaceCheck {
public:
    // Registers the fake as "ZorvexFace.FaceCheck" in the registry of a
    // (temporary) program folder, the way the build registers the real one.
    static void installInto(const std::filesystem::path& programDir);

    // Back to the defaults: every call scores 0, objects are created, no
    // recorded calls, creations or outcomes.
    static void reset();

    // The outcome of every call not covered by queued outcomes.
    static void setDefault(FakeFaceOutcome outcome);
    static void setSimilarity(int similarity) { setDefault(FakeFaceOutcome::score(similarity)); }
    // Outcomes for the next calls, in order; then the default applies again.
    static void queue(std::vector<FakeFaceOutcome> outcomes);
    // FaceCompare's own result (the callers drop it; a result that is not a
    // number makes their call fail). Empty by default.
    static void setResult(platform::Variant result);
    // When not empty, creating the object fails with this description.
    static void failCreationWith(std::string description);

    static std::vector<FakeFaceCall> calls();
    static int objectsCreated();
    static int objectsAlive();
};

} // namespace testsupport
