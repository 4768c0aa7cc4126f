#include "game/ui/MobileUISwitcher.h"

#include "engine/core/world.h"
#include "engine/input/input.h"

namespace game {

void MobileUISwitcher::Awake() {
    // The layer may start hidden, so hidden objects are searched too.
    mobileUI = world().FindWithTag("MobileControls", true);
    if (eng::SceneObject* o = mobileUI.get(); o && canSwitch) o->SetActive(true);
}

void MobileUISwitcher::Update() {
    if (!eng::Input::GetKeyDown(eng::Key::O)) return;
    if (eng::SceneObject* o = mobileUI.get()) o->SetActive(!o->activeSelf());
}

}  // namespace game
