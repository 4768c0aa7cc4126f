#pragma once
// The screen-space overlay the interface is drawn on, and the components that shape a canvas's
// subtree: scaling with the window, group fading and blocking, and clipping.
#include "engine/core/object.h"
#include "engine/ui/ui_geometry.h"

namespace eng {

// An outermost canvas covers the whole screen; its own RectTransform is ignored. Canvases draw in
// `sortingOrder`, lowest first (equal orders in the order they were enabled); inside a canvas,
// objects draw in hierarchy order, so later siblings lie on top and are hit first.
// A canvas inside another belongs to it, unless `overrideSorting` gives it a layer of its own
// (drawn at its own `sortingOrder` and not clipped by masks above it), as drop-down lists are.
class Canvas : public Component {
public:
    int sortingOrder = 0;
    bool overrideSorting = false;

    template <class V>
    void Reflect(V& v) {
        v("sortingOrder", sortingOrder);
        v("overrideSorting", overrideSorting);
    }

    // Pixels per canvas unit (from the CanvasScaler of this object, 1 without one).
    float scaleFactor() const;
    // The canvas's size in canvas units (the screen divided by the scale factor).
    Vector2 size() const;
    bool isRootCanvas() const;
    // This canvas's placement when it is an outermost one.
    UiGeometry rootGeometry() const;

    void OnEnable() override;
    void OnDisable() override;
};

// Keeps a layout designed at `referenceResolution` proportionate on other screens.
class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode {
        MatchWidthOrHeight,  // blends width and height scales by `matchWidthOrHeight` (0 width, 1 height)
        Expand,              // the whole reference area stays visible
        Shrink,              // the reference area fills the screen
    };

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    float scaleFactor = 1;  // ConstantPixelSize
    Vector2 referenceResolution{800, 600};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;

    template <class V>
    void Reflect(V& v) {
        v("uiScaleMode", uiScaleMode);
        v("scaleFactor", scaleFactor);
        v("referenceResolution", referenceResolution);
        v("screenMatchMode", screenMatchMode);
        v("matchWidthOrHeight", matchWidthOrHeight);
    }

    float ComputeScale(Vector2 screen) const;
};

// Fades, disables or makes click-through a whole subtree.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;

    template <class V>
    void Reflect(V& v) {
        v("alpha", alpha);
        v("interactable", interactable);
        v("blocksRaycasts", blocksRaycasts);
    }
};

// Clips this object's subtree to its rectangle, for drawing and for hit testing (scroll views).
class RectMask : public Component {};

}  // namespace eng
