/*
 * Turns pointer events on touch controls into named buttons and axes in the world's InputState.
 * Each control remembers which pointers hold it, so a release by another pointer changes nothing.
 * Buttons are queued while axes are written directly. The axis buttons also share one list and one
 * press counter, through which a released arrow finds the one that takes over. The wheel and the
 * stick each follow a single pointer, and disabling a control gives up the input it holds.
 */
#include "engine/ui/on_screen_controls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/world.h"

namespace eng {
namespace {

// Enabled axis buttons, to hand an axis back to a still-held arrow when another one is released.
std::vector<OnScreenAxisButton*>& AxisButtons() {
    // Shared by the axis buttons of every world. It holds raw pointers, so OnDisable has to take
    // each button out again.
    static std::vector<OnScreenAxisButton*> all;
    return all;
}
// Grows with each new hold; a larger number means a later press.
long long g_pressCounter = 0;

// Degrees counter-clockwise from the right, between -180 and 180. The value jumps on the left
// side, so differences go through DeltaAngle: from 179 to -179 is a turn of 2, not -358.
float PointerAngle(Vector2 p, Vector2 centre) {
    Vector2 d = p - centre;
    return std::atan2(d.y, d.x) * mathf::Rad2Deg;
}

}  // namespace

// ---------------------------------------------------------------- OnScreenButton

void OnScreenButton::OnPointerDown(const PointerEvent& e) {
    // Read before the insert, so a second finger on a held button queues no second press.
    bool was = isHeld();
    pointers_.insert(e.pointerId);
    if (!was && !buttonName.empty()) world().input().QueueButton(buttonName, true);
}

void OnScreenButton::OnPointerUp(const PointerEvent& e) {
    // After OnDisable has emptied the set, the late release of that finger ends here and is not
    // queued twice.
    if (!pointers_.erase(e.pointerId)) return;
    if (!isHeld() && !buttonName.empty()) world().input().QueueButton(buttonName, false);
}

void OnScreenButton::OnDisable() {
    if (isHeld() && !buttonName.empty()) world().input().QueueButton(buttonName, false);
    pointers_.clear();
}

// ---------------------------------------------------------------- OnScreenAxisButton

void OnScreenAxisButton::OnEnable() {
    AxisButtons().push_back(this);
}

void OnScreenAxisButton::OnPointerDown(const PointerEvent& e) {
    bool was = isHeld();
    pointers_.insert(e.pointerId);
    if (was) return;
    pressOrder_ = ++g_pressCounter;
    InputState& in = world().input();
    in.SetAxis(axisName, axisValue);
    if (alsoButton) in.QueueButton(axisName, true);
}

void OnScreenAxisButton::OnPointerUp(const PointerEvent& e) {
    if (!pointers_.erase(e.pointerId) || isHeld()) return;
    Release();
}

// Expects this button to be no longer held. If left (-1) is pressed, then right (+1), releasing
// right writes -1; releasing left instead writes +1 again, which changes nothing.
void OnScreenAxisButton::Release() {
    InputState& in = world().input();
    // The most recently pressed arrow of the same axis that is still held takes over.
    OnScreenAxisButton* other = nullptr;
    for (OnScreenAxisButton* b : AxisButtons())
        if (b != this && b->isHeld() && &b->world() == &world() && b->axisName == axisName &&
            (!other || b->pressOrder_ > other->pressOrder_))
            other = b;
    in.SetAxis(axisName, other ? other->axisValue : 0.0f);
    if (alsoButton) in.QueueButton(axisName, false);
}

void OnScreenAxisButton::OnDisable() {
    std::erase(AxisButtons(), this);
    if (isHeld()) {
        pointers_.clear();
        Release();
    }
}

// ---------------------------------------------------------------- SteeringWheel

Vector2 SteeringWheel::CentreOnScreen() const {
    const RectTransform* rt = wheel ? wheel.get() : GetComponent<RectTransform>();
    if (!rt) return {};
    UiGeometry g = rt->geometry();
    return g.toScreen.Apply(g.local.center());
}

// Clamps, turns the picture and writes the axis together, so the three stay in step. With maxAngle
// 180, an angle of 90 writes 0.5; a maxAngle of 0 or less pins the wheel at 0.
void SteeringWheel::SetAngle(float a) {
    float limit = std::fmax(0.0f, maxAngle);
    angle_ = mathf::Clamp(a, -limit, limit);
    // Turned right (clockwise on screen) is a negative rotation about z.
    RectTransform* rt = wheel ? wheel.get() : GetComponent<RectTransform>();
    if (rt) rt->transform().SetLocalEulerAngles({0, 0, -angle_});
    float v = axisValue();
    // The return to 0 is written once. After that an idle wheel leaves the axis alone, so other
    // controls of the same name can use it.
    if (v != 0.0f || written_) world().input().SetAxis(axisName, v);
    written_ = v != 0.0f;
}

void SteeringWheel::OnPointerDown(const PointerEvent& e) {
    if (dragging_) return;  // one hand on the wheel at a time
    dragging_ = true;
    pointer_ = e.pointerId;
    lastPointerAngle_ = PointerAngle(e.position, CentreOnScreen());
}

void SteeringWheel::OnDrag(const PointerEvent& e) {
    if (!dragging_ || e.pointerId != pointer_) return;
    float a = PointerAngle(e.position, CentreOnScreen());
    // Counter-clockwise pointer motion is positive on screen; the wheel's angle counts clockwise.
    SetAngle(angle_ - mathf::DeltaAngle(lastPointerAngle_, a));
    lastPointerAngle_ = a;
}

void SteeringWheel::OnPointerUp(const PointerEvent& e) {
    if (e.pointerId == pointer_) dragging_ = false;
}

void SteeringWheel::Update() {
    if (dragging_) {
        // A lowered limit ("SteerAngle" changed in the pause menu) applies at once.
        if (std::fabs(angle_) > maxAngle) SetAngle(angle_);
        return;
    }
    if (angle_ == 0.0f) return;
    float dt = world().time().unscaledDeltaTime;
    // At 360 degrees per second, a frame of 1/60 s takes off 6 degrees; MoveTowards stops at 0
    // without passing it.
    SetAngle(mathf::MoveTowards(angle_, 0.0f, std::fmax(0.0f, returnSpeed) * dt));
}

void SteeringWheel::OnDisable() {
    dragging_ = false;
    if (angle_ != 0.0f || written_) SetAngle(0);
}

// ---------------------------------------------------------------- Joystick

void Joystick::Write(Vector2 v) {
    value_ = v;
    InputState& in = world().input();
    if (!horizontalAxis.empty()) in.SetAxis(horizontalAxis, v.x);
    if (!verticalAxis.empty()) in.SetAxis(verticalAxis, v.y);
    if (RectTransform* h = handle.get()) h->anchoredPosition = v * radius;
}

// Offsets beyond the radius keep their direction but are shortened. With radius 100, an offset of
// (300, 400) has length 500, becomes (60, 80) and is written as (0.6, 0.8).
void Joystick::Follow(Vector2 screen) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt || radius <= 0) return;
    UiGeometry g = rt->geometry();
    Vector2 local;
    if (!g.ScreenToLocal(screen, local)) return;
    Vector2 offset = local - g.local.center();
    float m = offset.magnitude();
    if (m > radius) offset = offset * (radius / m);
    Write(offset / radius);
}

void Joystick::OnPointerDown(const PointerEvent& e) {
    if (dragging_) return;
    dragging_ = true;
    pointer_ = e.pointerId;
    Follow(e.position);
}

void Joystick::OnDrag(const PointerEvent& e) {
    if (dragging_ && e.pointerId == pointer_) Follow(e.position);
}

void Joystick::OnPointerUp(const PointerEvent& e) {
    if (!dragging_ || e.pointerId != pointer_) return;
    dragging_ = false;
    Write({});
}

void Joystick::OnDisable() {
    if (dragging_ || value_.x != 0 || value_.y != 0) Write({});
    dragging_ = false;
}

}  // namespace eng
