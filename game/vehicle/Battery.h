#pragma once
// A traction battery: charges on the wires, drains while the vehicle moves without them, and decides
// the vehicle's traction power.
#include <string>

#include "engine/core/object.h"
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

// "62" for 62.5, "64" for 63.5: rounded halves to even, no decimals.
std::string FormatChargePercent(float percent);

}  // namespace game
