#pragma once
// What the NSK tests share: the city as the builder's own library works it out (where lanes, wires
// and stops belong), and small conversions between its plane and the game's world.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/math/math.h"
#include "tools/mapbuilder/network.h"

namespace nsktest {

inline const std::filesystem::path kSource = TROLLEYSIM_SOURCE_DIR;

inline eng::Vector3 At(mapbuilder::Vec2 p, double y) {
    return {static_cast<float>(p.x), static_cast<float>(y), static_cast<float>(p.z)};
}
inline mapbuilder::Vec2 Flat(eng::Vector3 p) {
    return {p.x, p.z};
}

struct Plan {
    mapbuilder::City city;
    mapbuilder::Network net;
};
inline const Plan& NskPlan() {
    static Plan* plan = [] {
        auto* p = new Plan;
        p->city = mapbuilder::LoadCity((kSource / "content/maps/NSK/city.json").string());
        p->net = mapbuilder::BuildNetwork(p->city);
        p->net.city = &p->city;
        return p;
    }();
    return *plan;
}

// Distance in the ground plane from p to the nearest road centre line, with that road's half width.
inline double NearestRoad(const Plan& plan, eng::Vector3 p, double* half) {
    double best = std::numeric_limits<double>::infinity();
    for (const mapbuilder::EdgeGeo& g : plan.net.edges) {
        double d = mapbuilder::PathDistance(g.centre, {p.x, p.z});
        if (d < best) {
            best = d;
            *half = std::max(g.halfLeft, g.halfRight);
        }
    }
    return best;
}

// Where p lies along a path: the arc length of its foot on the polyline, and how far it is from it.
inline double ArcOf(const mapbuilder::Path& path, mapbuilder::Vec2 p, double* distance) {
    double acc = 0, bestArc = 0, best = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < path.size(); ++i) {
        mapbuilder::Vec2 a = path[i - 1].p, b = path[i].p;
        double len = mapbuilder::Distance(a, b);
        double k = len > 0 ? std::clamp(mapbuilder::Dot(p - a, b - a) / (len * len), 0.0, 1.0) : 0.0;
        double d = mapbuilder::Distance(p, a + (b - a) * k);
        if (d < best) {
            best = d;
            bestArc = acc + k * len;
        }
        acc += len;
    }
    *distance = best;
    return bestArc;
}

}  // namespace nsktest
