#pragma once

#include "facecheck/FaceNetworks.h"

namespace facecheck {

// Euclidean distance of two raw descriptors.
double descriptorDistance(const Descriptor& a, const Descriptor& b);

// Distance to a similarity of 0-100. Photos of one person fall below 0.6, of
// two people above it; 0.6 maps to 60, the sites' default threshold.
int similarityFromDistance(double distance);

} // namespace facecheck
