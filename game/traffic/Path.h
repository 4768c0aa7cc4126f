#pragma once
// Waypoint chains: trolleybus routes (`Path`) and tram tracks (`WaypointContainer`).
// Followers walk them by index and wrap to the first waypoint after the last.
#include <vector>

#include "engine/core/object.h"
#include "game/traffic/Junction.h"

namespace game {

class Waypoint : public eng::Component {
public:
    eng::Transform* _transform = nullptr;  // taken when the object is created

    void Awake() override { _transform = &transform(); }
    eng::Vector3 position() const { return _transform ? _transform->position() : transform().position(); }

    template <class V>
    void Reflect(V&) {}
};

class Path : public eng::Component {
public:
    std::vector<eng::Ref<Waypoint>> waypoints;  // in driving order
    bool connectWaypoints = true;               // drawn closed (tools only)
    std::vector<JunctionPassage> junctions;     // the junctions the route passes, in driving order

    // Index of the waypoint nearest to p (lowest index on a tie); -1 for an empty path.
    int NearestWaypoint(eng::Vector3 p) const;
    int count() const { return static_cast<int>(waypoints.size()); }

    template <class V>
    void Reflect(V& v) {
        v("waypoints", waypoints);
        v("connectWaypoints", connectWaypoints);
        v("junctions", junctions);
    }
};

class WaypointContainer : public eng::Component {
public:
    std::vector<eng::Ref<Waypoint>> waypoints;  // filled from the children, in hierarchy order
    bool connectWaypoints = true;
    eng::Color color{1, 0.92156863f, 0.015686275f, 1};

    void Awake() override { Collect(); }
    void Collect();

    template <class V>
    void Reflect(V& v) {
        v("connectWaypoints", connectWaypoints);
        v("color", color);
    }
};

// Next index of a chain of n waypoints, wrapping after the last.
inline int NextWaypointIndex(int index, int n) {
    return n > 0 ? (index + 1) % n : 0;
}

}  // namespace game
