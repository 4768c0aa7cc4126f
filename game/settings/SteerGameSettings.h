#pragma once
// Shows the touch controls of the steering type the player chose (arrows, the wheel, or tilting
// with its own brake layout) and gives the on-screen wheel the chosen angle and return speed.
// Reads the store every frame (the layout) and every physics step (the wheel), so the pause menu's
// choice shows at once, while the game still stands.
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/on_screen_controls.h"

namespace game {

class SteerGameSettings : public eng::Component {
public:
    eng::Ref<eng::SteeringWheel> steeringWheel;
    std::vector<eng::Ref<eng::SceneObject>> steeringArrows;  // the left and the right arrow
    eng::Ref<eng::SceneObject> brake1;                       // with the arrows and the wheel
    eng::Ref<eng::SceneObject> brake2;                       // when steering by tilting

    // 0 arrows, 1 wheel, 2 tilting; anything else stored reads as arrows.
    static int StoredSteerType();

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    template <class V>
    void Reflect(V& v) {
        v("steeringWheel", steeringWheel);
        v("steeringArrows", steeringArrows);
        v("brake1", brake1);
        v("brake2", brake2);
    }

private:
    void ShowLayout();
};

}  // namespace game
