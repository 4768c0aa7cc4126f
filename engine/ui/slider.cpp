/*
 * A pointer position becomes a fraction along the slider, then a value, and the value sets the
 * anchors of the fill and the handle. Setters and pointer input meet in Set, which clamps, redraws
 * and fires the event if the effective value changed. The range is applied again on each read, so
 * edits to it take effect without an event.
 */
#include "engine/ui/slider.h"

#include <cmath>

namespace eng {

float Slider::Clamp(float v) const {
    // The limits may be given in either order. NaN and infinities become the lower one.
    float lo = std::fmin(minValue, maxValue), hi = std::fmax(minValue, maxValue);
    if (!std::isfinite(v)) v = lo;
    v = mathf::Clamp(v, lo, hi);
    return wholeNumbers ? static_cast<float>(mathf::RoundToInt(v)) : v;
}

void Slider::SetValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Slider::Set(float v, bool notify) {
    float nv = Clamp(v);
    // Compared with the clamped value, not the raw one: if 8 is stored and the maximum drops to 5,
    // setting 5 stores it without an event.
    if (nv == value()) {
        value_ = nv;
        UpdateVisuals();
        return;
    }
    value_ = nv;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(this, "onValueChanged", value_);
}

float Slider::normalizedValue() const {
    if (mathf::Approximately(minValue, maxValue)) return 0;
    return mathf::InverseLerp(minValue, maxValue, value());
}

void Slider::SetNormalizedValue(float t) {
    SetValue(mathf::Lerp(minValue, maxValue, t));
}

void Slider::Start() {
    // A loaded value may lie outside the range; it is corrected silently.
    value_ = Clamp(value_);
    UpdateVisuals();
}

// The range may have changed since the last frame; the visuals follow without an event.
void Slider::LateUpdate() {
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    int axis = vertical() ? 1 : 0;
    // Writes one axis and leaves the other as laid out. At t = 0.3 the fill spans 0 to 0.3, or 0.7
    // to 1 when reversed, with the handle at 0.3 or 0.7.
    auto set = [axis](Vector2& v, float x) { (axis == 0 ? v.x : v.y) = x; };
    if (RectTransform* f = fillRect.get()) {
        Vector2 mn = f->anchorMin, mx = f->anchorMax;
        if (reversed())
            set(mn, 1 - t), set(mx, 1);
        else
            set(mn, 0), set(mx, t);
        f->anchorMin = mn, f->anchorMax = mx;
    }
    if (RectTransform* h = handleRect.get()) {
        float p = reversed() ? 1 - t : t;
        Vector2 mn = h->anchorMin, mx = h->anchorMax;
        set(mn, p), set(mx, p);
        h->anchorMin = mn, h->anchorMax = mx;
    }
}

void Slider::SetFromPointer(Vector2 screen) {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    UiGeometry g = rt->geometry();
    Vector2 local;
    if (!g.ScreenToLocal(screen, local)) return;
    float t = vertical() ? (g.local.height > 0 ? (local.y - g.local.yMin()) / g.local.height : 0)
                         : (g.local.width > 0 ? (local.x - g.local.xMin()) / g.local.width : 0);
    // A press 50 along a slider 200 wide gives 0.25, or 0.75 when reversed; on a range of 0 to 10
    // that is 2.5 or 7.5.
    t = mathf::Clamp01(t);
    if (reversed()) t = 1 - t;
    SetValue(mathf::LerpUnclamped(minValue, maxValue, t));
}

void Slider::OnPointerDown(const PointerEvent& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable()) return;
    // Drags from other pointers are ignored until one of them presses here.
    dragPointer_ = e.pointerId;
    SetFromPointer(e.position);
}

void Slider::OnDrag(const PointerEvent& e) {
    if (!IsInteractable() || e.pointerId != dragPointer_) return;
    SetFromPointer(e.position);
}

}  // namespace eng
