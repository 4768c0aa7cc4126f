#pragma once
// The still colliders around a pole's tip, found by one wide look at bounding boxes and reused while the tip
// stays well inside it and no still collider was added, removed or moved about it: a pole on its wire then
// tests the few wires beside it each step instead of searching the world around the tip.
//
// Find gives exactly what filtering OverlapSphere(center, radius) by the tag would, in the same
// order, among colliders that are not on a body (wires hang still; a collider on a moving body is
// never taken for a wire).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"

namespace game {

class WireNeighbourhood {
public:
    // Beyond the sphere asked for, how far the wide search reaches: the tip of a pole on a bus at
    // 10 m/s moves 0.2 m a step, so one search serves about ten steps.
    static constexpr float kMargin = 2.0f;

    // The colliders carrying `tag` that touch the sphere. With `refresh` off a sphere that does
    // not fit in the neighbourhood is searched directly and the neighbourhood kept.
    std::vector<eng::Collider*> Find(eng::Vector3 center, float radius, const std::string& tag,
                                     bool refresh = true);
    struct Near {
        eng::Collider* collider;
        eng::Vector3 point;  // eng::Physics::ClosestPoint(*collider, center)
    };
    // What Find(center, radius, tag) gives, each with its nearest point to the centre, in one search
    // of a wire's triangles instead of two.
    std::vector<Near> FindNearest(eng::Vector3 center, float radius, const std::string& tag);
    // Wide searches made so far (tests).
    int searches() const { return searches_; }

private:
    bool Holds(eng::Vector3 center, float radius);
    // Searches the colliders about the sphere anew unless the neighbourhood holds it.
    void Refresh(eng::Vector3 center, float radius);

    eng::Vector3 centre_{};
    float reach_ = -1;
    std::uint64_t version_ = 0;
    std::vector<eng::Ref<eng::Collider>> still_;  // in OverlapSphere's order
    int searches_ = 0;
};

}  // namespace game
