#pragma once
// In-game windows (settings, routes, spawner, saves, statistics...). Put WindowsUI on a window's
// root object: the player drags the window by pressing anywhere on it that no button takes (the
// title bar, usually) and it keeps the offset at which it was grabbed; bind the close button's
// click to "WindowsUI.Close", which hides the window (a menu button opens it again by activating
// it). With `mustBeClosedAtStart` the window starts hidden. A window of the driving screen draws on a
// layer of its own (a canvas of its own, made when it wakes): pressed or opened, it comes in front of
// every other such window of the scene, whichever canvas it lies in. A window of a screen drawn above
// them (the pause menu's) comes in front of the windows beside it. While a window is held the scene's
// drag flag is up, so the drag never turns the camera. Add MobileWindow to scale a window as a
// whole for small screens.
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/canvas.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"

namespace game {

class DragHandler;

class WindowsUI : public eng::Component,
                  public eng::IPointerDownHandler,
                  public eng::IDragHandler,
                  public eng::IPointerUpHandler {
public:
    eng::Ref<eng::RectTransform> _transform;
    eng::Vector3 MouseDragStartPos;  // pointer minus window position when the drag began
    bool mustBeClosedAtStart = false;
    eng::Ref<DragHandler> dragHandler;

    template <class V>
    void Reflect(V& v) {
        v("mustBeClosedAtStart", mustBeClosedAtStart);
    }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    // Hides the window.
    void Close();
    // In front of its siblings.
    void BringToFront();

    void OnPointerDown(const eng::PointerEvent& e) override;
    void OnDrag(const eng::PointerEvent& e) override;
    void OnPointerUp(const eng::PointerEvent& e) override;
    bool useDragThreshold() const override { return false; }

private:
    // The pointer in the units the window is placed in (canvas units).
    eng::Vector2 Pointer(const eng::PointerEvent& e) const;
    // Opened: raised in its first frame, not inside the activation, which may be walking the very
    // list of siblings the window moves in.
    bool raiseWhenShown_ = false;
    eng::Ref<eng::Canvas> canvas_;  // the window's own layer
};

// Scales a window uniformly by `windowSide` when it wakes.
class MobileWindow : public eng::Component {
public:
    float windowSide = 1;
    eng::Ref<eng::RectTransform> currentWindow;

    template <class V>
    void Reflect(V& v) {
        v("windowSide", windowSide);
    }

    void Awake() override;
};

}  // namespace game
