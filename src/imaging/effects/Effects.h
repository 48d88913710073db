#pragma once

#include <cstdint>

namespace imvertia {

// Steps each channel (current value v, target t, step d) to v + d, held at
// the target: for d < 0 nothing below t (and nothing above 255), for d >= 0
// nothing above t (and nothing below 0). 1 when all three reached their
// targets.
int StepTowardColor(int stepRed, int stepGreen, int stepBlue, std::uint8_t targetRed, std::uint8_t targetGreen,
                    std::uint8_t targetBlue, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);

// The effects' random numbers: 0 to 32767, one sequence per process that
// every call continues.
int nextBlockRandom();

} // namespace imvertia
