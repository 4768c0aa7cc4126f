/*
 * Keeps a discharge counter, curTime, and derives the charge percentage from it each frame. With
 * both poles connected the counter runs down; otherwise it runs up in proportion to speed. isOn is
 * set from the charge before this frame's change.
 */
#include "game/vehicle/Battery.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/physics/rigidbody.h"
#include "game/vehicle/Shtanga.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

std::string FormatChargePercent(float percent) {
    return std::to_string(eng::mathf::RoundToInt(percent));
}

void Battery::Start() {
    rb = GetComponent<eng::Rigidbody>();
    trolleybus = GetComponent<Trolleybus>();
}

void Battery::Update() {
    Trolleybus* t = trolleybus.get();
    if (!t) return;
    const float dt = eng::Time::deltaTime();
    const bool c = t->shtangi.size() >= 2 && t->shtangi[0] && t->shtangi[1] && t->shtangi[0]->isConnected &&
                   t->shtangi[1]->isConnected;
    connected = c;
    t->isOn = remainingCharge >= 0.5f;
    if (c) {
        // This test is what ends charging: the counter has no lower clamp, so the last step may
        // land slightly above 100.
        if (remainingCharge >= 100.0f) return;
        curTime -= 2.0f * dt;
    } else {
        float s = rb ? rb->velocity().magnitude() : 0.0f;
        if (s <= 0.1f || remainingCharge <= 0.2f) return;
        float maxSpeed = t->trollMove.maxSpeed > 0 ? t->trollMove.maxSpeed : 1.0f;
        speedMultiplier = eng::mathf::Clamp01(s / maxSpeed);
        curTime += dt * speedMultiplier;
    }
    // The counter stops at the capacity: an empty battery stays empty (wrapping it to 0 would make
    // an empty battery read as full).
    if (curTime > static_cast<float>(batteryCapacity)) curTime = static_cast<float>(batteryCapacity);
    // With a capacity of 100, a counter of 38 gives 62 percent.
    if (curTime != 0) remainingCharge = (1.0f - curTime / static_cast<float>(batteryCapacity)) * 100.0f;
}

}  // namespace game
