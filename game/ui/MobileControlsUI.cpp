#include "game/ui/MobileControlsUI.h"

#include "engine/core/world.h"
#include "game/cameras/Switcher.h"
#include "game/shell/DebugInfo.h"

namespace game {

void MobileControlsUI::Awake() {
    debug = world().FindObjectOfType<DebugInfo>(true);
    switcher = world().FindObjectOfType<Switcher>(true);
}

void MobileControlsUI::FixedUpdate() {
    // Without a status panel there is nothing to say the vehicle is the AI's: the controls stay.
    const bool manual = !debug || !debug->AI;
    for (auto& r : elements)
        if (eng::SceneObject* o = r.get(); o && o->activeSelf() != manual) o->SetActive(manual);
    if (eng::Selectable* b = switchButton.get()) b->interactable = switcher && switcher->count() > 0;
}

}  // namespace game
