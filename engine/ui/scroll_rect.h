#pragma once
// A view onto content larger than itself, moved by dragging and the mouse wheel and kept inside
// the view (the content never leaves a gap at an edge it could fill), clipped to the view.
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_event.h"

namespace eng {

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType { Clamped, Unrestricted };

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // this object's rectangle when not set
    bool horizontal = false;
    bool vertical = true;
    MovementType movementType = MovementType::Clamped;
    float scrollSensitivity = 30;     // canvas units per wheel notch
    UiEvent<Vector2> onValueChanged;  // the normalised position

    template <class V>
    void Reflect(V& v) {
        v("content", content);
        v("viewport", viewport);
        v("horizontal", horizontal);
        v("vertical", vertical);
        v("movementType", movementType);
        v("scrollSensitivity", scrollSensitivity);
        v("onValueChanged", onValueChanged);
    }

    // 0 shows the bottom (left) end of the content, 1 the top (right) end.
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float t);
    float horizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float t);
    Vector2 normalizedPosition() const {
        return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
    }
    // Moves the content by `delta` in the view's own space, then keeps it in bounds.
    void ScrollBy(Vector2 delta);
    // Puts the content back in bounds (after its size changed); done every frame anyway.
    void Clamp();
    bool isDragging() const { return dragging_; }

    void Awake() override;  // the view clips its content (a RectMask is added when it has none)
    void LateUpdate() override;
    void OnDisable() override { dragging_ = false; }
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;
    void OnScroll(const PointerEvent& e) override;

private:
    RectTransform* view() const;
    // Content bounds in the view's own space.
    Rect ContentBounds() const;
    // Moves the content by `delta` (view space) without clamping.
    void Move(Vector2 delta);
    void Notify(Vector2 before);
    bool dragging_ = false;
    int dragPointer_ = kMousePointerId;
    Vector2 lastLocal_;
};

}  // namespace eng
