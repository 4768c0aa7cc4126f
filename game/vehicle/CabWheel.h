#pragma once
// The steering wheel in the cab: turns about its column with the vehicle's steering, so the driver
// sees how far the wheels are turned.
#include "engine/core/object.h"
#include "engine/math/math.h"

namespace game {

class Trolleybus;

class CabWheel : public eng::Component {
public:
    eng::Ref<Trolleybus> troll;
    float turns = 1.5f;  // wheel turns from straight ahead to full lock

    void Start() override;
    void Update() override;
    // Degrees the wheel is turned now (positive: to the left, as the wheel is seen by the driver).
    float angle() const { return angle_; }

    template <class V>
    void Reflect(V& v) {
        v("troll", troll);
        v("turns", turns);
    }

private:
    eng::Quaternion rest_;  // the rotation straight ahead
    float angle_ = 0;
};

}  // namespace game
