#include "game/vehicle/BotBrake.h"

#include "game/vehicle/Trolleybus.h"

namespace game {

void BotBrake::OnEnable() {
    // The controller may sit on the root itself or on its body below it.
    if (eng::SceneObject* root = troll.get()) {
        Trolleybus* t = root->GetComponent<Trolleybus>();
        if (!t) t = root->GetComponentInChildren<Trolleybus>(true);
        _troll = t;
    } else {
        _troll = nullptr;
    }
}

}  // namespace game
