#pragma once
// Puts a vehicle that has fallen out of the world back on the road. Ground covers every map with a
// margin, but a vehicle pushed through it (a collision at speed, a scene without ground where it
// drove) would otherwise fall for ever: below the world's floor it is set on the nearest waypoint
// of any route, facing along the route, at rest, and the log says so.
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace game {

class Trolleybus;

class FallRescue {
public:
    // Metres below the lowest road (the lowest route waypoint, or where the vehicle started) at
    // which a vehicle counts as fallen out of the world.
    static constexpr float kFallDepth = 30.0f;
    // The vehicle's root stands this high above the road it rests on.
    static constexpr float kRootHeight = 1.0f;

    void Init(Trolleybus* t) { main = t; }
    // Checks the vehicle once a physics step; true when it was put back this step.
    bool Check();
    float floor() const { return floor_; }
    int rescues() const { return rescues_; }

    template <class V>
    void Reflect(V&) {}

private:
    void FindFloor();
    void PutBack(eng::Vector3 fellAt);

    Trolleybus* main = nullptr;
    bool floorKnown_ = false;
    float floor_ = 0;
    eng::Vector3 start_{};
    eng::Quaternion startRotation_ = eng::Quaternion::identity();
    int rescues_ = 0;
};

}  // namespace game
