/*
 * Turns the screen size into a canvas's scale, its size in canvas units and its placement in
 * pixels. CanvasScaler supplies the raw scale, Canvas::scaleFactor replaces unusable values with
 * 1, and size and rootGeometry divide the screen by the result. Enabling a canvas registers it
 * with the UiSystem, and disabling it takes it out again.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_system.h"

namespace eng {

float CanvasScaler::ComputeScale(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
    // Also keeps zero and negative ratios away from the logarithms below.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0)
        return 1.0f;
    float sx = screen.x / referenceResolution.x, sy = screen.y / referenceResolution.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            return std::min(sx, sy);
        case ScreenMatchMode::Shrink:
            return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    // Blending the logarithms keeps 2x wider and 2x narrower screens symmetric.
    float m = mathf::Clamp01(matchWidthOrHeight);
    // With ratios 2 and 0.5 and m = 0.5, the logarithms 1 and -1 blend to 0, giving scale 1; a
    // plain average would give 1.25.
    return std::exp2(mathf::LerpUnclamped(std::log2(sx), std::log2(sy), m));
}

float Canvas::scaleFactor() const {
    auto* scaler = GetComponent<CanvasScaler>();
    if (!scaler || !scaler->enabled()) return 1.0f;
    auto* ui = world().FindSubsystem<UiSystem>();
    float s = scaler->ComputeScale(ui ? ui->screenSize() : Vector2{1280, 720});
    return s > 0 && std::isfinite(s) ? s : 1.0f;
}

Vector2 Canvas::size() const {
    auto* ui = world().FindSubsystem<UiSystem>();
    Vector2 screen = ui ? ui->screenSize() : Vector2{1280, 720};
    return screen / scaleFactor();
}

// A nested canvas with overrideSorting is still not a root.
bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

// At scale 2 on a 1280x720 screen the rectangle is 640x360, and its corner (-320, -180) maps to
// pixel (0, 0).
UiGeometry Canvas::rootGeometry() const {
    auto* ui = world().FindSubsystem<UiSystem>();
    Vector2 screen = ui ? ui->screenSize() : Vector2{1280, 720};
    float s = scaleFactor();
    Vector2 sz = screen / s;
    // Origin at the centre, as for any rectangle with a centred pivot.
    Affine2 m = Affine2::Translate(screen * 0.5f) * Affine2::Scale({s, s});
    return {m, Rect{-sz.x * 0.5f, -sz.y * 0.5f, sz.x, sz.y}};
}

void Canvas::OnEnable() {
    world().GetSubsystem<UiSystem>().AddCanvas(this);
    // Called only so that the event system exists once there is a canvas.
    world().GetSubsystem<EventSystem>();
}

void Canvas::OnDisable() {
    if (auto* ui = world().FindSubsystem<UiSystem>()) ui->RemoveCanvas(this);
}

}  // namespace eng
