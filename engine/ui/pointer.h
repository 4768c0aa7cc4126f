#pragma once
// Pointer events and the interfaces of components that receive them. Any component, engine or
// game, implements the interfaces it needs; every component of the receiving object that does so
// gets the event.
//
// Which object receives: enter and exit go to every object from the hit graphic up the hierarchy
// that the pointer entered or left; down, click, drag and scroll go to the first object from the
// hit graphic upwards that has a handler for them; up and end-drag go to the object that got the
// down and the begin-drag.
#include <string_view>

#include "engine/math/math.h"

namespace eng {

class SceneObject;
class Graphic;

inline constexpr int kMousePointerId = -1;

struct PointerEvent {
    int pointerId = kMousePointerId;  // -1 for the mouse, the finger id for a touch
    Vector2 position;                 // screen pixels, origin bottom left
    Vector2 delta;                    // movement since the last frame
    Vector2 pressPosition;            // where the press began
    float scrollDelta = 0;            // mouse wheel notches this frame (positive: away from the user)
    bool dragging = false;
    bool eligibleForClick = false;
    SceneObject* hitObject = nullptr;  // the object of the topmost graphic under the pointer
    Graphic* hitGraphic = nullptr;
    SceneObject* pressObject = nullptr;  // the object that received the down
};

class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(const PointerEvent& e) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(const PointerEvent& e) = 0;
};
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(const PointerEvent& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(const PointerEvent& e) = 0;
};
// Down and up on the same object, with no drag by another object in between.
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(const PointerEvent& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(const PointerEvent& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(const PointerEvent& e) = 0;
    // False for widgets that follow the pointer from the first pixel (sliders, the steering wheel);
    // true waits for the event system's drag threshold, so a tap on a list is still a click.
    virtual bool useDragThreshold() const { return true; }
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(const PointerEvent& e) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(const PointerEvent& e) = 0;
};
// Keyboard focus: a press selects the first object upwards with a select handler and deselects
// the previous one (text fields).
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
    virtual void OnDeselect() = 0;
};
// Typed text for the selected object (UTF-8, as the window system reports it).
class ITextInputHandler {
public:
    virtual ~ITextInputHandler() = default;
    virtual void OnTextInput(std::string_view utf8) = 0;
};

}  // namespace eng
