#pragma once
// Pointer input for the interface. At the start of every frame (after the input's edges, before
// physics steps and updates, also at time scale 0) it reads the mouse and each touch, finds the
// topmost raycast target under each pointer and delivers enter, exit, down, up, click, drag and
// scroll events. Every handler call is guarded: one that throws is logged and the next one runs.
//
// The mouse is a pointer while no finger touches the screen; each finger is a pointer of its own.
#include <map>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/pointer.h"
#include "engine/ui/ui_system.h"

namespace eng {

struct UiHit {
    Graphic* graphic = nullptr;
    SceneObject* object = nullptr;
};

class EventSystem : public Subsystem {
public:
    explicit EventSystem(World& world);

    // Pixels a pointer travels before a drag begins (for handlers that use the threshold).
    float dragThreshold = 10;

    void BeginFrame() override;
    void WorldShutdown() override;

    // Whether the pointer is over a raycast target of the interface (as of this frame's events).
    // Cameras ask this before turning with the mouse or a finger.
    bool IsPointerOverUI(int pointerId = kMousePointerId) const;
    bool IsAnyPointerOverUI() const;
    // Whether any pointer is pressed on, or dragging, an interface object.
    bool IsAnyPointerPressingUI() const;

    // The topmost raycast target at a screen point, now.
    UiHit Raycast(Vector2 screen) const;
    // Every raycast target at the point, topmost first.
    std::vector<UiHit> RaycastAll(Vector2 screen) const;

    // Keyboard focus (text fields).
    SceneObject* selectedObject() const { return selected_.get(); }
    void SetSelectedObject(SceneObject* o);
    // Typed text, delivered to the selected object at the next frame's events.
    void QueueTextInput(std::string utf8) { pendingText_ += utf8; }
    // Whether the keyboard is typing into a field (key shortcuts of the game should then rest).
    bool IsEditingText() const;

private:
    struct Pointer {
        int id = kMousePointerId;
        Vector2 position, pressPosition;
        bool hasPosition = false;
        bool pressed = false;
        bool dragging = false;
        bool eligibleForClick = false;
        UiHit hit;
        std::vector<Ref<SceneObject>> hovered;  // from the hit object upwards
        Ref<SceneObject> hitObject, press, drag;
    };

    void ProcessMouse();
    void ProcessTouches();
    // One frame of one pointer: move, then press and/or release.
    void Step(Pointer& p, Vector2 pos, bool pressNow, bool releaseNow, bool cancel, float scroll);
    void UpdateHover(Pointer& p, const PointerEvent& e);
    void Press(Pointer& p, PointerEvent& e);
    void Release(Pointer& p, PointerEvent& e, bool cancel);
    void Drag(Pointer& p, PointerEvent& e, Vector2 delta);
    void ExitAll(Pointer& p);
    PointerEvent MakeEvent(const Pointer& p, Vector2 delta) const;
    UiHit RaycastLayers(Vector2 screen) const;

    World& world_;
    std::vector<UiLayer> layers_;  // this frame's draw list, for hit tests
    std::map<int, Pointer> pointers_;
    Ref<SceneObject> selected_;
    std::string pendingText_;
};

// Sends an event to every enabled component of `o` that implements H; returns whether one did.
template <class H, class F>
bool ExecuteEvent(SceneObject* o, const char* where, F&& call);
// The first object from `o` upwards with an enabled handler of type H, or none.
template <class H>
SceneObject* FindEventHandler(SceneObject* o);

// ---- implementation of the templates ----

template <class H, class F>
bool ExecuteEvent(SceneObject* o, const char* where, F&& call) {
    if (!o) return false;
    World& world = o->world();  // a handler may destroy o at once
    std::vector<Ref<Component>> targets;
    for (auto& c : o->components())
        if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) targets.emplace_back(c.get());
    // Every handler the object had when the event came hears it, even when an earlier one hides
    // the object (a close button that also clicks): only a destroyed one is passed over.
    for (auto& r : targets) {
        Component* c = r.get();
        if (!c) continue;
        H* h = dynamic_cast<H*>(c);
        world.Guard(c, where, [&] { call(*h); });
    }
    return !targets.empty();
}

template <class H>
SceneObject* FindEventHandler(SceneObject* o) {
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent()) {
        for (auto& c : t->gameObject().components())
            if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) return &t->gameObject();
    }
    return nullptr;
}

}  // namespace eng
