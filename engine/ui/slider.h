#pragma once
// A value between a minimum and a maximum, set by pressing or dragging along the slider.
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace eng {

class Slider : public Selectable, public IDragHandler, public IBeginDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;  // values are rounded to integers, halves to even
    Direction direction = Direction::LeftToRight;
    Ref<RectTransform> fillRect;    // stretched from the start to the value
    Ref<RectTransform> handleRect;  // placed at the value
    UiEvent<float> onValueChanged;

    template <class V>
    void Reflect(V& v) {
        ReflectSelectable(v);
        v("minValue", minValue);
        v("maxValue", maxValue);
        v("wholeNumbers", wholeNumbers);
        v("value", value_);
        v("direction", direction);
        v("fillRect", fillRect);
        v("handleRect", handleRect);
        v("onValueChanged", onValueChanged);
    }

    // The value, clamped to the range (and rounded with wholeNumbers).
    float value() const { return Clamp(value_); }
    // Fires onValueChanged when the stored value changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void Start() override;
    void LateUpdate() override;
    void OnPointerDown(const PointerEvent& e) override;
    void OnBeginDrag(const PointerEvent& /*e*/) override {}
    void OnDrag(const PointerEvent& e) override;
    bool useDragThreshold() const override { return false; }

private:
    float Clamp(float v) const;
    void Set(float v, bool notify);
    void SetFromPointer(Vector2 screen);
    void UpdateVisuals();
    bool reversed() const {
        return direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    }
    bool vertical() const {
        return direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    }
    float value_ = 0;
    int dragPointer_ = kMousePointerId;
};

}  // namespace eng
