#pragma once
// Where an interface object sits inside its parent's rectangle.
//
// The anchors are fractions of the parent's rectangle (0,0 bottom left, 1,1 top right). With both
// anchors at one point the object has a fixed size (`sizeDelta`) and its pivot sits
// `anchoredPosition` away from that point; with anchors apart the object stretches with the parent,
// `sizeDelta` being how much larger it is than the anchor box. Units are canvas units: pixels
// divided by the canvas scale factor.
//
// The object's Transform supplies a rotation about z (counter-clockwise on screen) and a scale,
// both about the pivot; its local position is not used under a RectTransform.
#include "engine/core/object.h"
#include "engine/ui/ui_geometry.h"

namespace eng {

class Canvas;

class RectTransform : public Component {
public:
    enum class Axis { Horizontal, Vertical };

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100};
    Vector2 anchoredPosition{};

    template <class V>
    void Reflect(V& v) {
        v("anchorMin", anchorMin);
        v("anchorMax", anchorMax);
        v("pivot", pivot);
        v("sizeDelta", sizeDelta);
        v("anchoredPosition", anchoredPosition);
    }

    // This object's rectangle in its own space (origin at the pivot, canvas units).
    Rect rect() const { return geometry().local; }
    // The full placement, computed from the canvas down (works headless).
    UiGeometry geometry() const;
    // The axis-aligned rectangle on screen, in pixels.
    Rect screenRect() const { return geometry().ScreenBounds(); }
    void GetScreenCorners(Vector2 out[4]) const { geometry().Corners(out); }
    bool ContainsScreenPoint(Vector2 screen) const { return geometry().ContainsScreenPoint(screen); }
    // A screen point in this object's own space (origin at the pivot); false for a collapsed object.
    bool ScreenPointToLocalPoint(Vector2 screen, Vector2& local) const {
        return geometry().ScreenToLocal(screen, local);
    }

    // Offsets of the lower-left and upper-right corners from their anchors.
    Vector2 offsetMin() const {
        return anchoredPosition - Vector2{sizeDelta.x * pivot.x, sizeDelta.y * pivot.y};
    }
    Vector2 offsetMax() const {
        return anchoredPosition + Vector2{sizeDelta.x * (1 - pivot.x), sizeDelta.y * (1 - pivot.y)};
    }
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);
    // Makes the rectangle `size` long along the axis, keeping anchors and pivot.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Shorthands for code that builds interfaces.
    void SetAnchors(Vector2 min, Vector2 max) { anchorMin = min, anchorMax = max; }
    void Stretch() { anchorMin = {0, 0}, anchorMax = {1, 1}, sizeDelta = {}, anchoredPosition = {}; }

    // The canvas this object is drawn on (the outermost one above it), or none.
    Canvas* rootCanvas() const;

    // This object's placement given its parent's.
    UiGeometry ComputeGeometry(const UiGeometry& parent) const;
};

// The RectTransform of an object, added when it has none (code that builds interfaces).
RectTransform& EnsureRectTransform(SceneObject& o);

// The placement of any object in a canvas: objects without a RectTransform take their parent's.
UiGeometry GeometryOf(const SceneObject& o);

}  // namespace eng
