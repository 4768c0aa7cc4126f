#pragma once
// Touch controls that feed the on-screen input (InputState::SetAxis / QueueButton), so game code
// reads them by name exactly as it reads the keyboard-backed axes.
//
// Buttons are queued, so their presses reach the game at the next frame's input edges, where
// GetButtonDown holds for exactly one frame. Axes are set at once.
#include <set>
#include <string>

#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"

namespace eng {

// A named button, held while a pointer presses it ("Brake", "Horn", "Doors", "Pause", ...).
class OnScreenButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    std::string buttonName;

    template <class V>
    void Reflect(V& v) {
        v("buttonName", buttonName);
    }

    bool isHeld() const { return !pointers_.empty(); }
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnDisable() override;  // a hidden button lets go

private:
    std::set<int> pointers_;
};

// An arrow or pedal: sets an axis to `axisValue` while pressed and back to 0 when released
// ("Horizontal" -1 / +1, "Vertical" +1 / -1). Two held arrows of one axis: the later press wins,
// and releasing it hands the axis back to the other. With `alsoButton` the press and release are
// also reported as a button of the axis's name (the throttle pedal's contactor click).
class OnScreenAxisButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    std::string axisName = "Horizontal";
    float axisValue = 1;
    bool alsoButton = false;

    template <class V>
    void Reflect(V& v) {
        v("axisName", axisName);
        v("axisValue", axisValue);
        v("alsoButton", alsoButton);
    }

    bool isHeld() const { return !pointers_.empty(); }
    void OnEnable() override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnDisable() override;

private:
    void Release();
    std::set<int> pointers_;
    long long pressOrder_ = 0;
};

// A steering wheel turned by dragging around its centre, up to ±`maxAngle` degrees; released, it
// turns back to the centre at `returnSpeed` degrees per second (real time, so it also settles in
// the pause menu). Writes `axisName` = angle / maxAngle (turned clockwise = positive = right) and
// shows the angle by rotating `wheel` (this object when not set).
class SteeringWheel : public Component,
                      public IPointerDownHandler,
                      public IPointerUpHandler,
                      public IBeginDragHandler,
                      public IDragHandler {
public:
    float maxAngle = 180;     // degrees ("SteerAngle")
    float returnSpeed = 360;  // degrees per second ("SteerSpeed")
    std::string axisName = "Horizontal";
    Ref<RectTransform> wheel;

    template <class V>
    void Reflect(V& v) {
        v("maxAngle", maxAngle);
        v("returnSpeed", returnSpeed);
        v("axisName", axisName);
        v("wheel", wheel);
    }

    float angle() const { return angle_; }
    bool isDragging() const { return dragging_; }
    float axisValue() const { return maxAngle > 0 ? mathf::Clamp(angle_ / maxAngle, -1.0f, 1.0f) : 0.0f; }

    void Update() override;
    void OnDisable() override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnBeginDrag(const PointerEvent& /*e*/) override {}
    void OnDrag(const PointerEvent& e) override;
    bool useDragThreshold() const override { return false; }

private:
    Vector2 CentreOnScreen() const;
    void SetAngle(float a);
    float angle_ = 0;
    float lastPointerAngle_ = 0;
    bool dragging_ = false;
    bool written_ = false;  // the axis holds a value other than 0 from this wheel
    int pointer_ = kMousePointerId;
};

// A stick dragged within `radius` canvas units of its centre: writes the offset / radius to two
// axes (either name may be empty) and moves `handle` with it; released, both go back to 0.
class Joystick : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IBeginDragHandler,
                 public IDragHandler {
public:
    float radius = 100;
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    Ref<RectTransform> handle;

    template <class V>
    void Reflect(V& v) {
        v("radius", radius);
        v("horizontalAxis", horizontalAxis);
        v("verticalAxis", verticalAxis);
        v("handle", handle);
    }

    Vector2 value() const { return value_; }
    bool isDragging() const { return dragging_; }

    void OnDisable() override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnBeginDrag(const PointerEvent& /*e*/) override {}
    void OnDrag(const PointerEvent& e) override;
    bool useDragThreshold() const override { return false; }

private:
    void Follow(Vector2 screen);
    void Write(Vector2 v);
    Vector2 value_;
    bool dragging_ = false;
    int pointer_ = kMousePointerId;
};

}  // namespace eng
