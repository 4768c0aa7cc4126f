#include "engine/core/random.h"

#include <random>

namespace eng {
namespace {
std::mt19937_64& Gen() {
    static std::mt19937_64 g(0x5eed5eedULL);
    return g;
}

// The mappings from raw bits are our own, not the standard distributions, whose results differ
// between standard libraries: a seeded run must repeat on every build.

// Uniform in [0, span) without modulo bias.
std::uint64_t Below(std::uint64_t span) {
    const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % span);
    std::uint64_t r;
    do r = Gen()();
    while (r >= limit);
    return r % span;
}

// Uniform in [0, 1], both ends included: 24 bits, the precision of a float.
float Unit() {
    return static_cast<float>(Gen()() >> 40) / static_cast<float>((1u << 24) - 1);
}
}  // namespace

void Random::Seed(std::uint64_t seed) {
    Gen().seed(seed);
}

int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
    return static_cast<int>(lo + static_cast<std::int64_t>(Below(span)));
}

float Random::Range(float lo, float hi) {
    if (!(hi > lo)) return lo;
    float v = lo + (hi - lo) * Unit();
    return v > hi ? hi : v;  // round-off must not step past the end
}

float Random::value() {
    return Unit();
}

}  // namespace eng
