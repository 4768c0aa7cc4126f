#pragma once
// A camera that flies freely: Insert turns it on and off; on-screen sticks move it along its own
// axes, dragging (mouse held or a finger) turns it, and two sliders set its roll and field of view.
#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace eng {
class Camera;
class Slider;
}  // namespace eng

namespace game {

class DragHandler;

// The free camera's panel: the roll and field-of-view sliders.
class FreeCamUI : public eng::Component {
public:
    eng::Ref<eng::Slider> rotation;
    eng::Ref<eng::Slider> FOV;

    template <class V>
    void Reflect(V& v) {
        v("rotation", rotation);
        v("FOV", FOV);
    }
};

class FreeCam : public eng::Component {
public:
    bool use = false;
    float sensitivity = 1;  // degrees per frame at full deflection
    float speed = 1;
    eng::Ref<eng::Slider> rotZ, FOV;
    eng::Ref<eng::SceneObject> freeCamJoy;
    eng::Ref<FreeCamUI> freeCamUIScript;
    eng::Ref<eng::SceneObject> freeCamUI;
    eng::Ref<eng::Camera> cam;
    eng::Ref<DragHandler> dragHandler;

    template <class V>
    void Reflect(V& v) {
        v("use", use);
        v("sensitivity", sensitivity);
        v("speed", speed);
        v("freeCamJoy", freeCamJoy);
    }

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

private:
    void TakeOverView();
    bool wasInUse_ = false;
};

}  // namespace game
