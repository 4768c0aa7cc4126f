#include "game/traffic/BrakeZone.h"

#include "engine/core/log.h"
#include "engine/physics/collider.h"

namespace game {

void BrakeZone::Start() {
    _collider = GetComponent<eng::BoxCollider>();
    if (!_collider) {
        // The zone is nothing without its collider: say so once instead of failing every pulse.
        eng::Log::Error("BrakeZone '" + gameObject().name() + "' has no box collider");
        return;
    }
    StartTask(Pulse());
}

eng::Task BrakeZone::Pulse() {
    for (;;) {
        if (_collider) _collider->SetEnabled(true);
        co_await eng::WaitSeconds{timeLength};
        if (_collider) _collider->SetEnabled(false);
        co_await eng::WaitSeconds{updateInterval};
        co_await eng::NextFrame{};
    }
}

}  // namespace game
