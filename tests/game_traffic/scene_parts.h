#pragma once
// Small scene objects for hand-made traffic scenes, as scene-file JSON.
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/math/math.h"

namespace traffic {

inline eng::Json Vec(eng::Vector3 v) {
    return eng::Json::array({v.x, v.y, v.z});
}

// A flat road with its top at y = 0.
inline eng::Json Ground(float size = 200) {
    return {{"name", "Ground"},
            {"position", {0, -0.5, 0}},
            {"components", {{{"type", "BoxCollider"}, {"size", {size, 1, size}}}}}};
}

// A box collider on an object of its own; `extra` components go next to it.
inline eng::Json Box(const std::string& id, const std::string& tag, eng::Vector3 pos, eng::Vector3 size,
                     bool trigger = false, eng::Json extra = eng::Json::array(), float yaw = 0) {
    eng::Json comps = eng::Json::array();
    comps.push_back({{"type", "BoxCollider"}, {"isTrigger", trigger}, {"size", Vec(size)}});
    for (auto& c : extra) comps.push_back(c);
    return {{"id", id},
            {"name", id},
            {"tag", tag},
            {"position", Vec(pos)},
            {"rotation", {{"euler", {0, yaw, 0}}}},
            {"components", comps}};
}

// A route object with its waypoints as children, in driving order.
inline eng::Json Route(const std::string& id, const std::vector<eng::Vector3>& points) {
    eng::Json children = eng::Json::array();
    eng::Json refs = eng::Json::array();
    for (size_t i = 0; i < points.size(); ++i) {
        const std::string wid = id + "_wp" + std::to_string(i);
        children.push_back({{"id", wid},
                            {"name", "WP" + std::to_string(i)},
                            {"position", Vec(points[i])},
                            {"components", {{{"type", "Waypoint"}}}}});
        refs.push_back({{"ref", wid}});
    }
    return {{"id", id},
            {"name", id},
            {"components", {{{"type", "Path"}, {"waypoints", refs}}}},
            {"children", children}};
}

// A straight route from `from` along `dir` with a waypoint every `step` metres.
inline eng::Json StraightRoute(const std::string& id, eng::Vector3 from, eng::Vector3 dir, int count,
                               float step = 10) {
    std::vector<eng::Vector3> pts;
    for (int i = 0; i < count; ++i) pts.push_back(from + dir.normalized() * (step * static_cast<float>(i)));
    return Route(id, pts);
}

}  // namespace traffic
