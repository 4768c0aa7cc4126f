/*
 * Hides each panel, then shows the first whose `trollName` equals the object name of the
 * Switcher's current vehicle. Without a switcher, vehicle or match, all stay hidden.
 */
#include "game/cameras/InMapSpeedometers.h"

#include "engine/core/world.h"
#include "game/cameras/Switcher.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void InMapSpeedometers::Start() {
    switcher = world().FindObjectOfType<Switcher>();
    SwitchSpeedometer();
}

void InMapSpeedometers::SwitchSpeedometer() {
    // Hiding comes before the early returns, so a panel of the former vehicle never outlasts a
    // failed lookup.
    for (SpeedometerProperties& p : properties)
        if (eng::SceneObject* o = p.speedometer.get()) o->SetActive(false);
    Switcher* s = switcher.get();
    Trolleybus* t = s ? s->current() : nullptr;
    if (!t) return;
    const std::string& name = t->gameObject().name();
    for (SpeedometerProperties& p : properties)
        if (p.trollName == name) {
            if (eng::SceneObject* o = p.speedometer.get()) o->SetActive(true);
            return;
        }
}

eng::SceneObject* InMapSpeedometers::shownPanel() const {
    for (const SpeedometerProperties& p : properties)
        if (eng::SceneObject* o = p.speedometer.get(); o && o->activeSelf()) return o;
    return nullptr;
}

}  // namespace game
