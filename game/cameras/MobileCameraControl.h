#pragma once
// Touch steering of the orbit and free cameras. A finger dragged inside the camera area works as
// a joystick measured from where it first touched; two fingers spreading or pinching zoom. On the
// desktop the mouse held down is one more finger and its wheel zooms.
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/math/math.h"

namespace eng {
class RectTransform;
}

namespace game {

class DragHandler;

// The numbers the cameras read, one set per process.
class MobileCameraControl {
public:
    static void SetTouchInput(float h, float v);
    static void SetZoom(float z);
    // "Horizontal" or "Vertical"; any other name reads 0.
    static float GetTouchInput(std::string_view axis);
    static float GetZoom();
    static void Reset() { SetTouchInput(0, 0), SetZoom(0); }
};

class MobileCameraControlUI : public eng::Component {
public:
    // The finger id the mouse takes while a button is held (touch ids are small numbers).
    static constexpr int kMouseFinger = 1000;

    float maxDistance = 100;  // screen pixels of travel for full deflection
    float zoomStep = 0.05f;
    eng::Vector2 startPos, touchPos;
    int activeFingerId = -1;
    eng::Vector2 previousFinger1, previousFinger2;
    eng::Ref<eng::RectTransform> area;
    eng::Ref<DragHandler> dragHandler;

    template <class V>
    void Reflect(V& v) {
        v("maxDistance", maxDistance);
        v("zoomStep", zoomStep);
    }

    void Start() override;
    void Update() override;
    void OnDisable() override;

    // Whether a screen point lies in the sensitive area (everywhere without a rectangle).
    bool InArea(eng::Vector2 screen) const;

private:
    struct Finger {
        int id;
        eng::Vector2 position;
        bool began, ended;
    };
    void Pinch(eng::Vector2 f1, eng::Vector2 f2);
    void ResetState();
    // A new finger pressed on a button or another widget belongs to that widget, not to the view.
    bool OverWidget(int fingerId) const;
    bool mouseWasDown_ = false;
};

}  // namespace game
