/*
 * Drags, the wheel and the position setters each become a displacement in the view's own space,
 * which Move carries into the content's anchoredPosition. No scroll offset is stored: the
 * normalised position is worked out from where the content lies against the view each time it is
 * asked for. Scrolling and the setters run in the same order, reading the old position, moving,
 * clamping and then notifying. The clamp in LateUpdate moves the content without an event.
 */
#include "engine/ui/scroll_rect.h"

#include <cmath>

#include "engine/ui/canvas.h"

namespace eng {

RectTransform* ScrollRect::view() const {
    if (RectTransform* v = viewport.get()) return v;
    return GetComponent<RectTransform>();
}

// Takes the content's rectangle to the screen and back through the inverse of the view's
// transform, so "screen" bounds here mean view space. The result is empty when either rectangle is
// missing or the view's transform has no inverse.
Rect ScrollRect::ContentBounds() const {
    RectTransform* c = content.get();
    RectTransform* v = view();
    if (!c || !v) return {};
    UiGeometry gc = c->geometry(), gv = v->geometry();
    bool ok = false;
    Affine2 toView = gv.toScreen.Inverse(&ok) * gc.toScreen;
    if (!ok) return {};
    UiGeometry inView{toView, gc.local};
    return inView.ScreenBounds();
}

void ScrollRect::Move(Vector2 delta) {
    RectTransform* c = content.get();
    RectTransform* v = view();
    if (!c || !v || (delta.x == 0 && delta.y == 0)) return;
    // anchoredPosition is in the content's parent's space: carry the view-space move over.
    UiGeometry parent;
    if (const Transform* p = c->transform().parent()) parent = GeometryOf(p->gameObject());
    bool ok = false;
    Affine2 inv = parent.toScreen.Inverse(&ok);
    if (!ok) return;
    // The move goes from view to screen to parent space. With both scaled by 2, a delta of 10
    // becomes 20 on the screen and 10 again in the parent.
    c->anchoredPosition += inv.ApplyVector(v->geometry().toScreen.ApplyVector(delta));
}

void ScrollRect::Clamp() {
    if (movementType != MovementType::Clamped) return;
    RectTransform* v = view();
    if (!content || !v) return;
    Rect b = ContentBounds();
    Rect r = v->rect();
    // Gives the shift that closes a gap. For a view from 0 to 100 and content 300 long, a start at
    // 20 gives -20, and a start at -250 (end at 50) gives 50. Content 40 long with pivot 1 is
    // brought to start at 60.
    auto axisDelta = [](float bMin, float bSize, float vMin, float vSize, float pivot) {
        if (bSize <= vSize) return vMin + (vSize - bSize) * pivot - bMin;  // short content rests by its pivot
        if (bMin > vMin) return vMin - bMin;
        if (bMin + bSize < vMin + vSize) return vMin + vSize - (bMin + bSize);
        return 0.0f;
    };
    Vector2 d;
    if (horizontal) d.x = axisDelta(b.xMin(), b.width, r.xMin(), r.width, content->pivot.x);
    if (vertical) d.y = axisDelta(b.yMin(), b.height, r.yMin(), r.height, content->pivot.y);
    // Tiny differences are left alone, so rounding does not nudge the content every frame.
    if (std::fabs(d.x) > 1e-4f || std::fabs(d.y) > 1e-4f) Move(d);
}

void ScrollRect::ScrollBy(Vector2 delta) {
    Vector2 before = normalizedPosition();
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    Move(delta);
    Clamp();
    // Compared after the clamp, so a push against an edge that is fully undone fires nothing.
    Notify(before);
}

void ScrollRect::Notify(Vector2 before) {
    Vector2 now = normalizedPosition();
    if (std::fabs(now.x - before.x) > 1e-6f || std::fabs(now.y - before.y) > 1e-6f)
        onValueChanged.Invoke(this, "onValueChanged", now);
}

float ScrollRect::verticalNormalizedPosition() const {
    RectTransform* v = view();
    if (!content || !v) return 0;
    Rect b = ContentBounds(), r = v->rect();
    // Content that fits has nothing to divide by, so the answer is one end or the other.
    // Otherwise, with a view from 0 to 100 and content from -200 to 100, the result is 200 / 200 =
    // 1, the top.
    if (b.height <= r.height) return r.yMin() > b.yMin() ? 1.0f : 0.0f;
    return (r.yMin() - b.yMin()) / (b.height - r.height);
}

float ScrollRect::horizontalNormalizedPosition() const {
    RectTransform* v = view();
    if (!content || !v) return 0;
    Rect b = ContentBounds(), r = v->rect();
    if (b.width <= r.width) return r.xMin() > b.xMin() ? 1.0f : 0.0f;
    return (r.xMin() - b.xMin()) / (b.width - r.width);
}

void ScrollRect::SetVerticalNormalizedPosition(float t) {
    RectTransform* v = view();
    if (!content || !v) return;
    Vector2 before = normalizedPosition();
    Rect b = ContentBounds(), r = v->rect();
    float hidden = b.height - r.height;
    // Solves the getter's formula for the content's lower edge: with 200 hidden, a view starting
    // at 0 and t = 0.25, that edge goes to -50.
    if (hidden > 0) Move({0, (r.yMin() - mathf::Clamp01(t) * hidden) - b.yMin()});
    Clamp();
    Notify(before);
}

void ScrollRect::SetHorizontalNormalizedPosition(float t) {
    RectTransform* v = view();
    if (!content || !v) return;
    Vector2 before = normalizedPosition();
    Rect b = ContentBounds(), r = v->rect();
    float hidden = b.width - r.width;
    if (hidden > 0) Move({(r.xMin() - mathf::Clamp01(t) * hidden) - b.xMin(), 0});
    Clamp();
    Notify(before);
}

void ScrollRect::Awake() {
    // Must come first: without a viewport, view() falls back to this object's own RectTransform,
    // which is dereferenced next.
    EnsureRectTransform(gameObject());
    SceneObject& v = view()->gameObject();
    if (!v.GetComponent<RectMask>()) v.AddComponent<RectMask>();
}

void ScrollRect::LateUpdate() {
    Clamp();
}

void ScrollRect::OnBeginDrag(const PointerEvent& e) {
    RectTransform* v = view();
    // From the press, so the travel under the drag threshold is not lost.
    if (!v || !v->ScreenPointToLocalPoint(e.pressPosition, lastLocal_)) return;
    dragging_ = true;
    // The drag belongs to the pointer that began it last; moves and releases of other pointers are
    // ignored.
    dragPointer_ = e.pointerId;
}

void ScrollRect::OnDrag(const PointerEvent& e) {
    RectTransform* v = view();
    Vector2 local;
    if (!dragging_ || e.pointerId != dragPointer_ || !v || !v->ScreenPointToLocalPoint(e.position, local))
        return;
    ScrollBy(local - lastLocal_);
    // Takes the pointer's full position even when the clamp swallowed part of the move, so turning
    // back at an edge scrolls at once.
    lastLocal_ = local;
}

void ScrollRect::OnEndDrag(const PointerEvent& e) {
    if (e.pointerId == dragPointer_) dragging_ = false;
}

void ScrollRect::OnScroll(const PointerEvent& e) {
    // The wheel away from the user shows what lies above: the content moves down.
    float d = -e.scrollDelta * scrollSensitivity;
    // The vertical axis wins when both are on. On a horizontal-only view the sign flips: a notch
    // of 1 at sensitivity 30 moves the content 30 to the right.
    if (vertical)
        ScrollBy({0, d});
    else if (horizontal)
        ScrollBy({-d, 0});
}

}  // namespace eng
