#pragma once

// The face-comparison component as its callers and the component itself know
// it: its identifier, its member and the numbers of the failures a caller
// tells apart. Plain C++: the component library includes it too.

#include <cstdint>

namespace core::face {

inline constexpr const char* kFaceCheckProgId = "ZorvexFace.FaceCheck";
inline constexpr const char* kFaceCompareMember = "FaceCompare";

// FaceCompare raises this number when the on-site photo (its first argument)
// cannot be read as a picture: missing, empty, damaged or too large.
inline constexpr std::int32_t kOnsitePhotoUnreadable = 1001;

} // namespace core::face
