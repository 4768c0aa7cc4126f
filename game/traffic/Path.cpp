#include "game/traffic/Path.h"

#include <limits>

namespace game {

int Path::NearestWaypoint(eng::Vector3 p) const {
    int best = -1;
    float bestD = std::numeric_limits<float>::infinity();
    for (int i = 0; i < count(); ++i) {
        Waypoint* w = waypoints[static_cast<size_t>(i)].get();
        if (!w) continue;
        float d = eng::Vector3::Distance(w->position(), p);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

void WaypointContainer::Collect() {
    waypoints.clear();
    // Direct and deeper children, in hierarchy order; the container's own object does not count.
    for (eng::Transform* c : transform().children())
        for (Waypoint* w : c->gameObject().GetComponentsInChildren<Waypoint>(true)) waypoints.emplace_back(w);
}

}  // namespace game
