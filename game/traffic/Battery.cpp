/*
 * Keeps a trolleybus's charge as a counter that rises while it drives off the wires and falls
 * while both poles are connected, then derives the percentage from it. Each Update sets the
 * vehicle's isOn from the charge left by the previous one. The marker handler here steers the same
 * cycle by changing the pole flags of AI vehicles.
 */
#include "game/traffic/Battery.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/traffic/Path.h"
#include "game/vehicle/BotBrake.h"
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
    // One connected pole is not enough: with a pole missing or off the wire the vehicle counts as
    // running on the battery.
    const bool c = t->shtangi.size() >= 2 && t->shtangi[0] && t->shtangi[1] && t->shtangi[0]->isConnected &&
                   t->shtangi[1]->isConnected;
    connected = c;
    // Set ahead of the early returns below, so a full or standing vehicle still gets its power
    // state.
    t->isOn = remainingCharge >= 0.5f;
    if (c) {
        if (remainingCharge >= 100.0f) return;
        // Charging runs at twice the fastest drain: 30 units used up at full speed in 30 s come
        // back in 15 s.
        curTime -= 2.0f * dt;
    } else {
        float s = rb ? rb->velocity().magnitude() : 0.0f;
        // Standing still costs nothing, and a missing rigidbody counts as standing. Draining ends
        // at 0.2 percent, already under the 0.5 that isOn needs.
        if (s <= 0.1f || remainingCharge <= 0.2f) return;
        // The fallback of 1 avoids dividing by a zero maxSpeed.
        float maxSpeed = t->trollMove.maxSpeed > 0 ? t->trollMove.maxSpeed : 1.0f;
        // Drain follows speed: 5 m/s with a maxSpeed of 20 gives 0.25, so one second adds 0.25 to
        // the counter.
        speedMultiplier = eng::mathf::Clamp01(s / maxSpeed);
        curTime += dt * speedMultiplier;
    }
    // The counter stops at the capacity: an empty battery stays empty (wrapping it to 0 would make
    // an empty battery read as full).
    if (curTime > static_cast<float>(batteryCapacity)) curTime = static_cast<float>(batteryCapacity);
    // With a capacity of 200, a counter of 50 gives 75 percent. At exactly 0 the charge keeps the
    // value it had.
    if (curTime != 0) remainingCharge = (1.0f - curTime / static_cast<float>(batteryCapacity)) * 100.0f;
}

void AXShtangiTrigger::OnTriggerEnter(eng::Collider& other) {
    eng::SceneObject& obj = other.gameObject();
    if (!obj.CompareTag("Trolleybus")) return;
    BotBrake* bb = obj.GetComponent<BotBrake>();
    // Trailer colliders are passed over, so only the leading part of a vehicle sets off the
    // marker.
    if (!bb || bb->isTrailer) return;
    Trolleybus* t = bb->_troll.get();
    eng::SceneObject* root = bb->troll.get();
    if (!t || !t->AI || !root) return;
    Battery* battery = root->GetComponent<Battery>();
    if (!battery) return;
    Path* path = t->path.get();
    if (!path || t->shtangi.size() < 2 || !t->shtangi[0] || !t->shtangi[1]) return;
    const std::string& route = path->gameObject().name();
    for (const std::string& r : routes) {
        if (r != route) continue;
        // The charge is only reported in the log; it has no say in whether the poles go up or
        // down.
        const std::string charge = FormatChargePercent(battery->remainingCharge);
        if (type == Type::Up) {
            t->shtangi[0]->canSearch = true;
            t->shtangi[1]->canSearch = true;
            eng::Log::Info("Троллейбус '" + root->name() + "' на маршруте '" + route +
                           "': Штанги подняты, уровень заряда: " + charge + "%");
        } else {
            t->shtangi[0]->canSearch = false;
            t->shtangi[0]->_contact = false;
            t->shtangi[1]->canSearch = false;
            t->shtangi[1]->_contact = false;
            eng::Log::Info("Троллейбус '" + root->name() + "' на маршруте '" + route +
                           "': Штанги опущены для автономной езды, уровень заряда: " + charge + "%");
        }
    }
}

}  // namespace game
