#include "game/ui/MobileControlsUI.h"

#include "engine/core/world.h"
#include "game/cameras/Switcher.h"
#include "game/shell/DebugInfo.h"
#include "game/vehicle/Towing.h"
#include "game/vehicle/Trolleybus.h"

namespace game {

void MobileControlsUI::Awake() {
    debug = world().FindObjectOfType<DebugInfo>(true);
    switcher = world().FindObjectOfType<Switcher>(true);
}

KTG* MobileControlsUI::FollowedTowTruck() const {
    Switcher* s = switcher.get();
    Trolleybus* t = s ? s->current() : nullptr;
    return t ? t->GetComponent<KTG>() : nullptr;
}

void MobileControlsUI::FixedUpdate() {
    // Without a status panel there is nothing to say the vehicle is the AI's: the controls stay.
    const bool manual = !debug || !debug->AI;
    for (auto& r : elements)
        if (eng::SceneObject* o = r.get(); o && o->activeSelf() != manual) o->SetActive(manual);
    const bool anyVehicle = switcher && switcher->count() > 0;
    if (eng::Selectable* b = switchButton.get()) b->interactable = anyVehicle;
    if (eng::Selectable* b = buksirovka.get()) {
        const KTG* truck = FollowedTowTruck();
        eng::SceneObject& o = b->gameObject();
        if (o.activeSelf() != (truck != nullptr)) o.SetActive(truck != nullptr);
        // Something to couple to, or the vehicle in tow to let go of.
        b->interactable = anyVehicle && truck && truck->towedTroll;
    }
}

void MobileControlsUI::Tow() {
    if (KTG* truck = FollowedTowTruck()) truck->SwitchTowing();
}

}  // namespace game
