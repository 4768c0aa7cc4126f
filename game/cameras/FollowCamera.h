#pragma once
// An orbit view round a vehicle: a finger (or the mouse held down) dragged over the view circles
// it, two fingers pinching (or the mouse wheel) move it nearer or farther.
#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace eng {
class Camera;
}

namespace game {

class DragHandler;

class FollowCamera : public eng::Component {
public:
    eng::Ref<eng::SceneObject> target;
    float rotIntensity = 1;  // degrees per frame at full deflection
    float zoomSpeed = 3;     // metres per zoom step
    float minZoomDistance = 2;
    float maxZoomDistance = 10;
    float maxXLimit = 35;  // steepest downward pitch, degrees
    float minXlimit = 10;  // upward pitch limit, degrees
    float x = 0, y = 0, scroll = 0;
    eng::Vector3 delta;  // from the target to the camera
    float newZoomSpeed = 3;
    eng::Ref<DragHandler> dragHandler;
    eng::Ref<eng::Camera> cam;

    template <class V>
    void Reflect(V& v) {
        v("target", target);
        v("rotIntensity", rotIntensity);
        v("zoomSpeed", zoomSpeed);
        v("minZoomDistance", minZoomDistance);
        v("maxZoomDistance", maxZoomDistance);
        v("maxXLimit", maxXLimit);
        v("minXlimit", minXlimit);
    }

    void Awake() override;
    void Start() override;
    void Update() override;

    // One frame's orbit by the given input (degrees about the vertical and the camera's side axis).
    void Orbit(float h, float v);
    void Zoom(float step);
};

}  // namespace game
