/*
 * Computes where interface objects lie by walking the hierarchy. GeometryOf collects the
 * ancestors, starts from the outermost canvas or the screen, and applies ComputeGeometry once per
 * RectTransform on the way down. Nothing is cached here, so each query repeats the walk and sees
 * the current fields. The setters work backwards, from a wanted edge or size to sizeDelta and
 * anchoredPosition.
 */
#include "engine/ui/rect_transform.h"

#include <vector>

#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"

namespace eng {
namespace {

// Without a canvas above, the screen itself is the parent rectangle.
UiGeometry ScreenGeometry(const World& w) {
    auto* ui = w.FindSubsystem<UiSystem>();
    Vector2 s = ui ? ui->screenSize() : Vector2{1280, 720};
    return {Affine2{}, Rect{0, 0, s.x, s.y}};
}

Vector2 Mul(Vector2 a, Vector2 b) {
    return {a.x * b.x, a.y * b.y};
}

}  // namespace

// With a parent 800 wide starting at 0, anchors 0 and 1, pivot 0.5 and sizeDelta -20, the width is
// 780, the pivot lands at 400 and the local rectangle runs from -390 to 390.
UiGeometry RectTransform::ComputeGeometry(const UiGeometry& parent) const {
    Vector2 pmin{parent.local.xMin(), parent.local.yMin()};
    Vector2 psize = parent.local.size();
    Vector2 aMin = pmin + Mul(anchorMin, psize);
    Vector2 aMax = pmin + Mul(anchorMax, psize);
    Vector2 size = (aMax - aMin) + sizeDelta;
    Vector2 pivotPos = aMin + Mul(aMax - aMin, pivot) + anchoredPosition;

    const Transform& t = gameObject().transform();
    Vector3 s = t.localScale();
    Affine2 local = Affine2::Translate(pivotPos);
    float z = t.localEulerAngles().z;
    if (z != 0.0f) local = local * Affine2::Rotate(z);
    if (s.x != 1.0f || s.y != 1.0f) local = local * Affine2::Scale({s.x, s.y});
    return {parent.toScreen * local, Rect{-pivot.x * size.x, -pivot.y * size.y, size.x, size.y}};
}

UiGeometry RectTransform::geometry() const {
    return GeometryOf(gameObject());
}

UiGeometry GeometryOf(const SceneObject& o) {
    // The chain from the outermost canvas (or the root) down to o.
    std::vector<const SceneObject*> chain;
    for (const Transform* t = &o.transform(); t; t = t->parent()) chain.push_back(&t->gameObject());
    size_t top = chain.size();  // index of the outermost canvas, or none
    // The chain runs from the object upwards, so the last match is the outermost canvas; nested
    // ones are placed like ordinary objects.
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i]->GetComponent<Canvas>()) top = i;

    UiGeometry g;
    size_t start;
    if (top < chain.size()) {
        g = chain[top]->GetComponent<Canvas>()->rootGeometry();
        start = top;
    } else {
        g = ScreenGeometry(o.world());
        start = chain.size();
    }
    // Starts just below the canvas, whose own placement is already in rootGeometry.
    for (size_t i = start; i-- > 0;)
        if (auto* rt = chain[i]->GetComponent<RectTransform>()) g = rt->ComputeGeometry(g);
    return g;
}

// Moves the lower-left corner only: the size shrinks by d, and the pivot shifts by the share of d
// that keeps the upper-right corner in place.
void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 d = v - offsetMin();
    sizeDelta -= d;
    anchoredPosition += Vector2{d.x * (1 - pivot.x), d.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 d = v - offsetMax();
    sizeDelta += d;
    anchoredPosition += Vector2{d.x * pivot.x, d.y * pivot.y};
}

// For a parent 800 wide and anchors 0 to 0.5, a size of 300 gives sizeDelta.x = 300 - 400 = -100.
// The result is not updated when the parent is resized later.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    // The anchor box's extent along the axis comes from the parent's rectangle.
    UiGeometry parent;
    if (const Transform* p = gameObject().transform().parent())
        parent = GeometryOf(p->gameObject());
    else
        parent = ScreenGeometry(gameObject().world());
    if (axis == Axis::Horizontal)
        sizeDelta.x = size - parent.local.width * (anchorMax.x - anchorMin.x);
    else
        sizeDelta.y = size - parent.local.height * (anchorMax.y - anchorMin.y);
}

Canvas* RectTransform::rootCanvas() const {
    Canvas* found = nullptr;
    for (const Transform* t = &gameObject().transform(); t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>()) found = c;
    return found;
}

RectTransform& EnsureRectTransform(SceneObject& o) {
    if (auto* rt = o.GetComponent<RectTransform>()) return *rt;
    return *o.AddComponent<RectTransform>();
}

}  // namespace eng
