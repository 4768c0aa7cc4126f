#include "game/vehicle/CabWheel.h"

#include "game/vehicle/Trolleybus.h"

namespace game {

void CabWheel::Start() {
    rest_ = transform().localRotation();
}

void CabWheel::Update() {
    const Trolleybus* t = troll.get();
    if (!t) return;
    // Steering right (positive input) turns the wheel clockwise as the driver sees it from above,
    // which about the column's up axis is a negative angle.
    angle_ = -t->steeringInput * turns * 360.0f;
    transform().SetLocalRotation(rest_ * eng::Quaternion::AngleAxis(angle_, eng::Vector3{0, 1, 0}));
}

}  // namespace game
