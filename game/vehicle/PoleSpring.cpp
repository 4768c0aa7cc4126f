#include "game/vehicle/PoleSpring.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
// A wire that another pole of the same vehicle touches is that pole's: a pole that has lost its own
// wire must not swing across onto its partner's, where both would sit on one wire and still count
// as two connected poles.
bool HeldByPartner(const Shtanga& self, const eng::Collider* c) {
    const Trolleybus* t = self.trolleybus.get();
    if (!t) return false;
    for (const auto& other : t->shtangi) {
        if (!other || other.get() == &self || !other->isConnected) continue;
        for (const auto& w : other->wires)
            if (w.get() == c) return true;
    }
    return false;
}
}  // namespace

void PoleSpring::Start() {
    pole_ = GetComponent<Shtanga>();
}

void PoleSpring::FixedUpdate() {
    Shtanga* s = pole_;
    swinging_ = false;
    if (!s || !s->_contact || s->isConnected || !s->connectPoint) return;
    eng::Transform& t = transform();
    const eng::Vector3 pivot = t.position();
    const eng::Vector3 tip = s->connectPoint->position();
    const float length = eng::Vector3::Distance(pivot, tip);
    if (length < 0.01f) return;

    // The nearest wire point that the pole can reach from its pivot.
    // A wire of its own pair wins over a nearer one of the oncoming lane's pair.
    eng::Vector3 target;
    bool found = false;
    float best = std::numeric_limits<float>::infinity();
    std::vector<std::pair<eng::Vector3, float>> reachable;
    for (eng::Collider* c : eng::Physics::OverlapSphere(pivot, length + reachMargin)) {
        if (!c->gameObject().CompareTag(s->wireTag) || HeldByPartner(*s, c)) continue;
        eng::Vector3 p = eng::Physics::ClosestPoint(*c, tip);
        if (eng::Vector3::Distance(p, pivot) <= length + reachMargin)
            reachable.emplace_back(p, eng::Vector3::Distance(p, tip));
    }
    int foundSide = 0;
    for (const auto& [p, d] : reachable) {
        const int side = s->PairSide(p);
        if (side < 0) continue;  // the oncoming lane's pair
        if (!found || side > foundSide || (side == foundSide && d < best)) {
            best = d;
            target = p;
            found = true;
            foundSide = side;
        }
    }
    eng::Quaternion goal;
    if (found) {
        goal = eng::Quaternion::LookRotation(target - pivot, eng::Vector3::up());
    } else {
        // No wire: the spring throws the pole up to its stop, keeping its heading.
        eng::Vector3 f = t.forward();
        eng::Vector3 flat{f.x, 0, f.z};
        if (flat.sqrMagnitude() < 1e-6f) flat = t.parent() ? t.parent()->forward() : eng::Vector3::forward();
        flat = flat.normalized();
        float e = maxElevation * eng::mathf::Deg2Rad;
        goal = eng::Quaternion::LookRotation(flat * std::cos(e) + eng::Vector3::up() * std::sin(e),
                                             eng::Vector3::up());
    }
    t.SetRotation(eng::Quaternion::RotateTowards(t.rotation(), goal, riseSpeed * eng::Time::deltaTime()));
    // Only a wire in reach is worth waiting for; a pole thrown up to its stop has nothing to reach.
    swinging_ = found;
}

}  // namespace game
