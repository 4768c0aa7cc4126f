#pragma once
// Writes the camera settings a fresh game has not stored yet, before any camera reads them, so the
// first frame of a scene already has the player's view (60 degrees, 500 m, sensitivity 10).
#include "engine/core/object.h"

namespace game {

class StartSettings : public eng::Component {
public:
    static constexpr int kRenderDistance = 500;
    static constexpr int kFov = 60;
    static constexpr int kSensitivity = 10;

    // The same defaults, for whoever needs them before a scene has woken (the settings menu).
    static void WriteMissingDefaults();

    // Also puts the player's keyboard bindings in place for the scene.
    void Awake() override;

    template <class V>
    void Reflect(V&) {}
};

}  // namespace game
