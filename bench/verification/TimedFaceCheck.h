#pragma once

// A timing stand-in for the benchmark: registered as "ZorvexFace.FaceCheck"
// in the benchmark's program folder, it forwards every FaceCompare to the
// real component of the build and adds up the time spent there, so that a
// run can be set against the comparisons inside that same run.

#include <filesystem>

#define TIMED_FACECHECK_API __attribute__((visibility("default")))

namespace bench {

class TIMED_FACECHECK_API TimedFaceCheck {
public:
    // Registers the stand-in in the registry of a program folder; the real
    // component is created from realProgramDir's registry.
    static void installInto(const std::filesystem::path& programDir, const std::filesystem::path& realProgramDir);

    // Time spent in the real FaceCompare since the last reset, and the calls.
    static double faceCompareSeconds();
    static long long calls();
    static void reset();
};

} // namespace bench
