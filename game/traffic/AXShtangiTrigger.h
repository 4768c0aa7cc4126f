#pragma once
// A marker along a route: an AI vehicle of one of its routes that passes it lowers its poles to run
// on the battery (Down) or may raise them again (Up).
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/scene/reflect.h"

namespace game {

class AXShtangiTrigger : public eng::Component {
public:
    enum class Type { Up = 0, Down = 1 };
    Type type = Type::Up;
    std::vector<std::string> routes;
    eng::Color color{0, 0, 1, 1};

    void OnTriggerEnter(eng::Collider& other) override;

    template <class V>
    void Reflect(V& v) {
        v("markerType", type);  // "type" names the component itself in scene files
        v("routes", routes);
        v("color", color);
    }
};

}  // namespace game

// Scene files may name the marker type: "markerType": "Down".
template <>
struct eng::EnumNames<game::AXShtangiTrigger::Type> {
    static constexpr const char* names[] = {"Up", "Down"};
};
