/*
 * Watches one vehicle's height and, once it drops below a floor, moves all its moving bodies back
 * to a road together. Init must supply the vehicle first; until then Check returns false. The
 * first Check records the starting pose and works out the floor, and later ones only compare
 * heights until PutBack is needed.
 */
#include "game/vehicle/FallRescue.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "game/traffic/Path.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

namespace {
std::string Where(eng::Vector3 p) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
    return buf;
}

eng::SceneObject& RootOf(Trolleybus& t) {
    return t.thisTrollRoot ? *t.thisTrollRoot : t.gameObject();
}
}  // namespace

// Runs once, so waypoints added or moved later do not shift the floor. A start at height 2 with
// the lowest waypoint at -3 gives a floor of -33.
void FallRescue::FindFloor() {
    eng::Transform& root = RootOf(*main).transform();
    start_ = root.position();
    startRotation_ = root.rotation();
    float lowest = start_.y;
    for (Path* p : main->world().FindObjectsOfType<Path>())
        for (auto& w : p->waypoints)
            if (Waypoint* wp = w.get()) lowest = std::min(lowest, wp->position().y);
    floor_ = lowest - kFallDepth;
    floorKnown_ = true;
}

bool FallRescue::Check() {
    if (!main) return false;
    if (!floorKnown_) FindFloor();
    const eng::Vector3 at = RootOf(*main).transform().position();
    if (at.y >= floor_) return false;
    PutBack(at);
    return true;
}

void FallRescue::PutBack(eng::Vector3 fellAt) {
    eng::Transform& root = RootOf(*main).transform();
    // The nearest waypoint of any route, facing its next one; without routes, where it started.
    eng::Vector3 place = start_;
    eng::Quaternion facing = startRotation_;
    Path* onPath = nullptr;
    int next = -1;
    float best = std::numeric_limits<float>::max();
    for (Path* p : main->world().FindObjectsOfType<Path>()) {
        const int i = p->NearestWaypoint(fellAt);
        if (i < 0 || !p->waypoints[static_cast<size_t>(i)]) continue;
        const eng::Vector3 w = p->waypoints[static_cast<size_t>(i)]->position();
        // The waypoint is lifted to the vehicle's height, so only horizontal distance counts: one
        // 3 m along x and 4 m along z is 5 m away, however deep the fall.
        const float d = eng::Vector3::Distance(eng::Vector3{w.x, fellAt.y, w.z}, fellAt);
        if (d >= best) continue;
        const int j = NextWaypointIndex(i, p->count());
        Waypoint* nw = p->waypoints[static_cast<size_t>(j)].get();
        eng::Vector3 along = nw ? nw->position() - w : eng::Vector3::zero();
        // Flattened so that the vehicle is set down level even on a slope. If nothing is left of
        // the direction, facing keeps its earlier value.
        along.y = 0;
        best = d;
        place = w + eng::Vector3{0, kRootHeight, 0};
        // The vehicle drives towards its local -Z.
        if (along.magnitude() > 1e-3f) facing = eng::Quaternion::LookRotation(along * -1.0f);
        onPath = p;
        next = j;
    }

    // Every body of the vehicle (an articulated one has a rear section) keeps its pose relative to
    // the root and comes to rest.
    const eng::Quaternion inv = eng::Quaternion::Inverse(root.rotation());
    const eng::Vector3 rootAt = root.position();
    struct Body {
        eng::Rigidbody* rb;
        eng::Vector3 offset;
        eng::Quaternion turn;
    };
    // These poses are relative to the old root pose, so they must be gathered before the root
    // moves.
    std::vector<Body> bodies;
    for (eng::Rigidbody* rb : RootOf(*main).GetComponentsInChildren<eng::Rigidbody>()) {
        if (rb->isKinematic()) continue;
        eng::Transform& t = rb->transform();
        bodies.push_back({rb, inv * (t.position() - rootAt), inv * t.rotation()});
    }
    root.SetPositionAndRotation(place, facing);
    for (const Body& b : bodies) {
        // The root is already in place; its body only needs its speeds cleared.
        if (&b.rb->transform() != &root)
            b.rb->transform().SetPositionAndRotation(place + facing * b.offset, facing * b.turn);
        b.rb->SetVelocity(eng::Vector3::zero());
        b.rb->SetAngularVelocity(eng::Vector3::zero());
    }
    // The target waypoint changes only when the chosen route is the one the vehicle follows, since
    // the index means nothing on another route.
    if (onPath && main->path.get() == onPath) main->nextWaypoint = next;
    ++rescues_;
    eng::Log::Warning(RootOf(*main).name() + " fell out of the world at " + Where(fellAt) +
                      "; put back on the road at " + Where(place));
}

}  // namespace game
