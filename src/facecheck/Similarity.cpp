/*
 * Turns two face descriptors into a 0-100 score: their Euclidean distance, which reads a.size()
 * elements from both, is mapped linearly from 100 to 60 up to 0.6 and on down to 0 at 1.2.
 */
#include "facecheck/Similarity.h"

#include <algorithm>
#include <cmath>

namespace facecheck {

double descriptorDistance(const Descriptor& a, const Descriptor& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - b[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

int similarityFromDistance(double distance)
{
    constexpr double kThreshold = 0.6;
    if (distance <= kThreshold)
        return static_cast<int>(std::lround(100 - 40 * distance / kThreshold));
    // For example, 0.3 gives 80 and 0.9 gives 30; from 1.2 on the line would go negative, so
    // std::max holds the score at 0.
    return static_cast<int>(std::max(0L, std::lround(60 - 60 * (distance - kThreshold) / kThreshold)));
}

} // namespace facecheck
