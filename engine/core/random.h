#pragma once
// The game's random source: one seedable generator, so a run with a fixed seed repeats exactly.
#include <cstdint>

namespace eng {

class Random {
public:
    static void Seed(std::uint64_t seed);
    // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // Float in [min, max].
    static float Range(float min, float max);
    // Float in [0, 1].
    static float value();
};

}  // namespace eng
