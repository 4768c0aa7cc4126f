#pragma once
// Turns a "RedLight" collider into a speed limit for the AI driver instead of a stop, and pulses it.
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/physics/collider.h"

namespace game {

class BrakeZone : public eng::Component {
public:
    float speedLimit = 3;  // m/s: AI vehicles at or above it brake, slower ones pass
    eng::Ref<eng::BoxCollider> _collider;

    void Start() override;

    template <class V>
    void Reflect(V& v) {
        v("speedLimit", speedLimit);
    }

private:
    eng::Task Pulse();
    float timeLength = 0.1f;
    float updateInterval = 0.25f;
};

}  // namespace game
