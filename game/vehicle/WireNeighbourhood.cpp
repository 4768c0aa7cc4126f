#include "game/vehicle/WireNeighbourhood.h"

#include "engine/physics/physics.h"

namespace game {

bool WireNeighbourhood::Holds(eng::Vector3 center, float radius) {
    if (reach_ < 0 || eng::Vector3::Distance(center, centre_) + radius > reach_) return false;
    // Trams and walking passengers move still colliders every step somewhere in the city; only a
    // change about this neighbourhood spoils it.
    eng::PhysicsWorld& physics = eng::Physics::world();
    if (physics.StaticChangedNear(version_, centre_, reach_)) return false;
    version_ = physics.staticVersion();  // the next look starts from here
    return true;
}

void WireNeighbourhood::Refresh(eng::Vector3 center, float radius) {
    if (Holds(center, radius)) return;
    // The bounding boxes about the wide sphere hold every box a direct search of a sphere inside it
    // looks at; the exact test then gives what it gives, in the same order.
    ++searches_;
    centre_ = center;
    reach_ = radius + kMargin;
    version_ = eng::Physics::world().staticVersion();
    still_.clear();
    for (eng::Collider* c : eng::Physics::world().CollidersNear(centre_, reach_))
        if (!c->attachedRigidbody()) still_.emplace_back(c);
}

std::vector<eng::Collider*> WireNeighbourhood::Find(eng::Vector3 center, float radius, const std::string& tag,
                                                    bool refresh) {
    std::vector<eng::Collider*> out;
    if (!refresh && !Holds(center, radius)) {
        for (eng::Collider* c : eng::Physics::OverlapSphere(center, radius))
            if (!c->attachedRigidbody() && c->gameObject().CompareTag(tag)) out.push_back(c);
        return out;
    }
    Refresh(center, radius);
    for (const eng::Ref<eng::Collider>& ref : still_) {
        eng::Collider* c = ref.get();
        if (c && c->gameObject().CompareTag(tag) && eng::Physics::OverlapsSphere(*c, center, radius))
            out.push_back(c);
    }
    return out;
}

std::vector<WireNeighbourhood::Near> WireNeighbourhood::FindNearest(eng::Vector3 center, float radius,
                                                                    const std::string& tag) {
    std::vector<Near> out;
    Refresh(center, radius);
    for (const eng::Ref<eng::Collider>& ref : still_) {
        eng::Collider* c = ref.get();
        eng::Vector3 p;
        if (c && c->gameObject().CompareTag(tag) && eng::Physics::ClosestPointWithin(*c, center, radius, p))
            out.push_back({c, p});
    }
    return out;
}

}  // namespace game
