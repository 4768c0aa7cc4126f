#include "engine/core/random.h"

#include <random>

namespace eng {
namespace {
std::mt19937_64& Gen() {
    static std::mt19937_64 g(0x5eed5eedULL);
    return g;
}
}  // namespace

void Random::Seed(std::uint64_t seed) { Gen().seed(seed); }

int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    std::uniform_int_distribution<int> d(lo, hi - 1);
    return d(Gen());
}

float Random::Range(float lo, float hi) {
    if (hi <= lo) return lo;
    std::uniform_real_distribution<float> d(lo, hi);
    return d(Gen());
}

float Random::value() { return Range(0.0f, 1.0f); }

}  // namespace eng
