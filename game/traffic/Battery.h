#pragma once
// A traction battery: charges on the wires, drains while the vehicle moves without them, and decides
// the vehicle's traction power. Markers along a route lower and re-allow the poles of AI vehicles.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/reflect.h"

namespace game {

class Trolleybus;

class Battery : public eng::Component {
public:
    float remainingCharge = 100;  // percent
    int batteryCapacity = 100;    // discharge counter value at which the battery is empty
    bool connected = true;
    float curTime = 0;  // 0 full .. batteryCapacity empty
    eng::Rigidbody* rb = nullptr;
    eng::Ref<Trolleybus> trolleybus;
    float speedMultiplier = 0;

    void Start() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("remainingCharge", remainingCharge);
        v("batteryCapacity", batteryCapacity);
    }
};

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

// "62" for 62.5, "64" for 63.5: rounded halves to even, no decimals.
std::string FormatChargePercent(float percent);

}  // namespace game

// Scene files may name the marker type: "markerType": "Down".
template <>
struct eng::EnumNames<game::AXShtangiTrigger::Type> {
    static constexpr const char* names[] = {"Up", "Down"};
};
