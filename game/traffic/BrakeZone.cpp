#include "game/traffic/BrakeZone.h"

#include "engine/physics/collider.h"

namespace game {

void BrakeZone::Start() {
    _collider = GetComponent<eng::BoxCollider>();
    StartTask(Pulse());
}

eng::Task BrakeZone::Pulse() {
    for (;;) {
        _collider->SetEnabled(true);
        co_await eng::WaitSeconds{timeLength};
        _collider->SetEnabled(false);
        co_await eng::WaitSeconds{updateInterval};
        co_await eng::NextFrame{};
    }
}

}  // namespace game
