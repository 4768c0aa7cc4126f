#pragma once
// Keeps a camera's field of view and far distance at the player's settings, every frame, so that a
// change in the pause menu shows at once. A free camera keeps its own field of view.
#include "engine/core/object.h"
#include "engine/render/camera.h"
#include "game/cameras/FollowCamera.h"

namespace game {

class CamGame : public eng::Component {
public:
    bool haveFollowCamera = true;
    bool freeCamera = false;  // the field of view is the camera's own (the free camera's slider)
    // The follow camera's rotation speed factor: the stored sensitivity over ten.
    float rotationIntensity = 1;
    eng::Ref<FollowCamera> followCamera;  // of the same object, taken when it starts

    void Start() override;
    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("haveFollowCamera", haveFollowCamera);
        v("freeCamera", freeCamera);
    }

    eng::Camera* cam() const { return cam_.get(); }

    // The stored values, made safe to hand to a camera: an edited file may hold anything.
    static float StoredFov();
    static float StoredFarClip();

private:
    eng::Ref<eng::Camera> cam_;
};

}  // namespace game
