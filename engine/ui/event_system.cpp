/*
 * Turns mouse and touch state into guarded handler calls and keeps each pointer's press, drag and
 * hover state between frames in pointers_. BeginFrame settles the layout, builds layers_, steps
 * touches and then the mouse, and delivers typed text last. Step hit-tests the pointer, updates
 * hover, and passes movement to Drag before it handles press and release. layers_ is filled just
 * for that span, so RaycastLayers finds nothing outside it, while the public raycasts build their
 * own list.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/ui/graphic.h"

namespace eng {
namespace {

// Walks layers and their items backwards, so what is drawn last is met first and the first hit is
// the topmost. With `all` set it collects the hits instead, and the returned hit is empty.
UiHit RaycastIn(const std::vector<UiLayer>& layers, Vector2 screen, std::vector<UiHit>* all) {
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        for (auto item = layer->items.rbegin(); item != layer->items.rend(); ++item) {
            Graphic* g = item->graphic.get();
            // Handlers run between hit tests of one frame, so a graphic in the list may have been
            // destroyed or disabled since the list was built.
            if (!g || !g->raycastTarget || !item->blocksRaycasts || !g->isActiveAndEnabled()) continue;
            if (!item->clip.Contains(screen)) continue;
            Vector2 local;
            if (!item->geometry.ScreenToLocal(screen, local) || !g->HitTest(local, item->geometry.local))
                continue;
            UiHit hit{g, &g->gameObject()};
            if (!all) return hit;
            all->push_back(hit);
        }
    }
    return {};
}

// The order, object first and root last, is what UpdateHover relies on for its exit and enter
// order. A null object gives an empty chain.
std::vector<Ref<SceneObject>> ChainFrom(SceneObject* o) {
    std::vector<Ref<SceneObject>> chain;
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        chain.emplace_back(&t->gameObject());
    return chain;
}

bool Contains(const std::vector<Ref<SceneObject>>& v, const Ref<SceneObject>& o) {
    return std::find(v.begin(), v.end(), o) != v.end();
}

// The first enabled drag handler of the object decides whether the drag waits for the threshold.
bool UsesDragThreshold(SceneObject* o) {
    for (auto& c : o->components())
        if (auto* h = dynamic_cast<IDragHandler*>(c.get()); h && c->isActiveAndEnabled())
            return h->useDragThreshold();
    return true;
}

}  // namespace

EventSystem::EventSystem(World& world) : world_(world) {
    // Made now, so a handler that enables the first canvas does not add a subsystem mid-frame.
    world.GetSubsystem<UiSystem>();
}

// Drops the state silently: no exit, up or deselect event is sent.
void EventSystem::WorldShutdown() {
    pointers_.clear();
    layers_.clear();
    selected_ = nullptr;
}

UiHit EventSystem::Raycast(Vector2 screen) const {
    // Looks the subsystem up without creating it, so a query in a world without an interface just
    // misses.
    auto* ui = world_.FindSubsystem<UiSystem>();
    if (!ui) return {};
    return RaycastIn(ui->BuildLayers(), screen, nullptr);
}

std::vector<UiHit> EventSystem::RaycastAll(Vector2 screen) const {
    std::vector<UiHit> all;
    if (auto* ui = world_.FindSubsystem<UiSystem>()) RaycastIn(ui->BuildLayers(), screen, &all);
    return all;
}

UiHit EventSystem::RaycastLayers(Vector2 screen) const {
    return RaycastIn(layers_, screen, nullptr);
}

// Answers from the hit stored by the last Step. An object destroyed since then counts as no hit,
// and a finger that has ended is unknown here.
bool EventSystem::IsPointerOverUI(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.hitObject.get() != nullptr;
}

bool EventSystem::IsAnyPointerOverUI() const {
    for (auto& [id, p] : pointers_)
        if (p.hitObject.get()) return true;
    return false;
}

bool EventSystem::IsAnyPointerPressingUI() const {
    // Both are checked because Drag clears `press` when another object takes the gesture over. A
    // press that found no handler leaves both empty and does not count.
    for (auto& [id, p] : pointers_)
        if (p.pressed && (p.press.get() || p.drag.get())) return true;
    return false;
}

bool EventSystem::IsEditingText() const {
    SceneObject* o = selected_.get();
    // FindEventHandler also climbs to ancestors; comparing with `o` demands that the selected
    // object itself takes text.
    return o && o->activeInHierarchy() && FindEventHandler<ITextInputHandler>(o) == o;
}

void EventSystem::SetSelectedObject(SceneObject* o) {
    if (selected_.get() == o) return;
    Ref<SceneObject> old = selected_;
    // Stored before the handlers run, so OnDeselect already sees the new selection when it asks
    // for it.
    selected_ = o;
    ExecuteEvent<ISelectHandler>(old.get(), "OnDeselect", [](ISelectHandler& h) { h.OnDeselect(); });
    ExecuteEvent<ISelectHandler>(o, "OnSelect", [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::BeginFrame() {
    auto* ui = world_.FindSubsystem<UiSystem>();
    // Layout comes before BuildLayers so that hit tests use this frame's places.
    if (ui) ui->UpdateLayout();
    // The draw list is only for the pointers' hit tests: without a pointer (no finger, no mouse seen
    // yet, as in a run without a window) there is none to build.
    if (ui && (world_.input().touchCount() > 0 || !pointers_.empty() || world_.input().mouseSeen()))
        layers_ = ui->BuildLayers();
    ProcessTouches();
    ProcessMouse();
    // What the player typed in the window this frame goes to the focused field, as queued text does.
    pendingText_ += world_.input().inputString();
    // Comes after the pointers, so a press that moves the focus this frame also decides who gets
    // this frame's text.
    if (!pendingText_.empty()) {
        std::string text = std::move(pendingText_);
        // Emptied before delivery: text that a handler queues meanwhile waits for the next frame.
        pendingText_.clear();
        ExecuteEvent<ITextInputHandler>(selected_.get(), "OnTextInput",
                                        [&](ITextInputHandler& h) { h.OnTextInput(text); });
    }
    layers_.clear();  // holds references; the next frame builds its own
}

void EventSystem::ProcessMouse() {
    const InputState& in = world_.input();
    // A finger on the screen is the pointer; the window system may also move the mouse with it.
    if (in.touchCount() > 0) return;
    if (!in.mouseSeen() && !pointers_.contains(kMousePointerId)) return;
    Pointer& p = pointers_[kMousePointerId];
    p.id = kMousePointerId;
    Step(p, in.mousePosition(), in.GetMouseButtonDown(0), in.GetMouseButtonUp(0), false,
         in.mouseScrollDelta());
}

void EventSystem::ProcessTouches() {
    const InputState& in = world_.input();
    std::vector<int> seen;
    for (const Touch& t : in.touches()) {
        seen.push_back(t.fingerId);
        // Must be read before the next line, where operator[] creates the entry.
        bool known = pointers_.count(t.fingerId) > 0;
        Pointer& p = pointers_[t.fingerId];
        p.id = t.fingerId;
        bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        // Such a tap reaches Step with both edges set and nothing held, so it is pressed and then
        // released. A finger first seen in any other phase hovers without pressing.
        bool began = t.phase == TouchPhase::Began || (!known && ended);  // a tap inside one frame
        Step(p, t.position, began, ended, t.phase == TouchPhase::Canceled, 0);
        // A lifted finger hovers over nothing, so its exits are sent before its entry goes.
        if (ended) {
            ExitAll(p);
            pointers_.erase(t.fingerId);
        }
    }
    // Fingers that vanished without an end (input cleared): let go without a click.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        // Negative ids are not treated as fingers and stay in the map.
        if (it->first < 0 || std::find(seen.begin(), seen.end(), it->first) != seen.end()) {
            ++it;
            continue;
        }
        Pointer& p = it->second;
        PointerEvent e = MakeEvent(p, {});
        if (p.pressed) Release(p, e, true);
        ExitAll(p);
        it = pointers_.erase(it);
    }
}

PointerEvent EventSystem::MakeEvent(const Pointer& p, Vector2 delta) const {
    PointerEvent e;
    e.pointerId = p.id;
    e.position = p.position;
    e.delta = delta;
    e.pressPosition = p.pressPosition;
    e.dragging = p.dragging;
    e.eligibleForClick = p.eligibleForClick;
    e.hitObject = p.hitObject.get();
    // hit.graphic is a raw pointer, so it is passed on only while the Ref shows that its object
    // still exists.
    e.hitGraphic = e.hitObject ? p.hit.graphic : nullptr;
    e.pressObject = p.press.get();
    return e;
}

void EventSystem::Step(Pointer& p, Vector2 pos, bool pressNow, bool releaseNow, bool cancel, float scroll) {
    // A pointer's first step has no earlier position, so it reports no movement instead of a jump
    // from the origin.
    Vector2 delta = p.hasPosition ? pos - p.position : Vector2{};
    bool moved = p.hasPosition && (delta.x != 0 || delta.y != 0);
    p.position = pos;
    p.hasPosition = true;
    p.hit = RaycastLayers(pos);
    p.hitObject = p.hit.object;

    UpdateHover(p, MakeEvent(p, delta));
    // Runs before the edges below: movement in the release frame still reaches the drag, and
    // movement in the press frame does not start one.
    if (p.pressed && moved) {
        PointerEvent e = MakeEvent(p, delta);
        Drag(p, e, delta);
    }
    // The event is built at the moment of the call, so with two edges in one frame the second sees
    // the state the first left behind.
    auto press = [&] {
        PointerEvent e = MakeEvent(p, delta);
        Press(p, e);
    };
    auto release = [&] {
        PointerEvent e = MakeEvent(p, delta);
        Release(p, e, cancel);
    };
    if (pressNow && releaseNow) {
        // Both edges in one frame: held before means it went up and down again, else a quick click.
        if (p.pressed)
            release(), press();
        else
            press(), release();
    } else if (pressNow && !p.pressed) {
        press();
    } else if (releaseNow && p.pressed) {
        release();
    }
    // Scrolling needs no press. The target is looked up again because a handler above may have
    // destroyed the object.
    if (scroll != 0.0f) {
        if (SceneObject* target = FindEventHandler<IScrollHandler>(p.hitObject.get())) {
            PointerEvent e = MakeEvent(p, delta);
            e.scrollDelta = scroll;
            ExecuteEvent<IScrollHandler>(target, "OnScroll", [&](IScrollHandler& h) { h.OnScroll(e); });
        }
    }
}

// Being over a child counts as being over its ancestors. Moving from one button to its sibling in
// the same panel sends an exit and an enter to the buttons and nothing to the panel, which is in
// both chains.
void EventSystem::UpdateHover(Pointer& p, const PointerEvent& e) {
    std::vector<Ref<SceneObject>> now = ChainFrom(p.hitObject.get());
    if (now == p.hovered) return;
    std::vector<Ref<SceneObject>> old = std::move(p.hovered);
    p.hovered = now;
    // Left objects hear it innermost first; entered ones outermost first.
    for (auto& o : old)
        if (!Contains(now, o))
            ExecuteEvent<IPointerExitHandler>(o.get(), "OnPointerExit",
                                              [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (!Contains(old, *it))
            ExecuteEvent<IPointerEnterHandler>(it->get(), "OnPointerEnter",
                                               [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
}

void EventSystem::ExitAll(Pointer& p) {
    PointerEvent e = MakeEvent(p, {});
    // Cleared so that handlers see a pointer that is over nothing.
    e.hitObject = nullptr;
    e.hitGraphic = nullptr;
    auto old = std::move(p.hovered);
    p.hovered.clear();
    for (auto& o : old)
        ExecuteEvent<IPointerExitHandler>(o.get(), "OnPointerExit",
                                          [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
}

void EventSystem::Press(Pointer& p, PointerEvent& e) {
    p.pressed = true;
    p.dragging = false;
    p.eligibleForClick = true;
    // The event was made before this call, so the same changes go into both `p` and `e`.
    p.pressPosition = p.position;
    e.pressPosition = p.position;
    e.eligibleForClick = true;
    e.dragging = false;

    // Handlers may destroy objects at once: what they might have touched is read again from Refs.
    SetSelectedObject(FindEventHandler<ISelectHandler>(p.hitObject.get()));
    Ref<SceneObject> target = FindEventHandler<IPointerDownHandler>(p.hitObject.get());
    e.pressObject = target.get();
    // An object that handles clicks but not downs still becomes the press target, or Release could
    // not click it. The test precedes the call, so a target destroyed by its own down handler is
    // not replaced.
    if (target)
        ExecuteEvent<IPointerDownHandler>(target.get(), "OnPointerDown",
                                          [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    else
        target = FindEventHandler<IPointerClickHandler>(p.hitObject.get());
    p.press = target;
    // Searched separately from the press target: for a button inside a draggable list, `press` is
    // the button and `drag` is the list.
    p.drag = FindEventHandler<IDragHandler>(p.hitObject.get());
}

void EventSystem::Release(Pointer& p, PointerEvent& e, bool cancel) {
    Ref<SceneObject> press = p.press;
    e.pressObject = press.get();
    if (press)
        ExecuteEvent<IPointerUpHandler>(press.get(), "OnPointerUp",
                                        [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    // Looked up from what is under the pointer after OnPointerUp has run. The click needs the same
    // object as the press, so sliding off before letting go cancels it.
    SceneObject* clickTarget = FindEventHandler<IPointerClickHandler>(p.hitObject.get());
    if (!cancel && press && p.eligibleForClick && clickTarget == press.get())
        ExecuteEvent<IPointerClickHandler>(press.get(), "OnPointerClick",
                                           [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    // Sent for a cancelled pointer too, so a drag that began also ends.
    if (p.dragging)
        if (SceneObject* d = p.drag.get())
            ExecuteEvent<IEndDragHandler>(d, "OnEndDrag", [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    p.pressed = false;
    p.dragging = false;
    p.eligibleForClick = false;
    p.press = nullptr;
    p.drag = nullptr;
}

void EventSystem::Drag(Pointer& p, PointerEvent& e, Vector2) {
    if (!p.drag) return;
    if (!p.dragging) {
        Vector2 travel = p.position - p.pressPosition;
        // Compares squares to avoid a root. Travel counts from the press point, not per frame: at
        // a threshold of 10, a travel of (6, 8) gives 100, which is not below 100, so the drag
        // begins.
        if (UsesDragThreshold(p.drag.get()) && travel.sqrMagnitude() < dragThreshold * dragThreshold) return;
        p.dragging = true;
        e.dragging = true;
        ExecuteEvent<IBeginDragHandler>(p.drag.get(), "OnBeginDrag",
                                        [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
        // Another object took the gesture over: the pressed one lets go and is not clicked.
        if (SceneObject* press = p.press.get(); press && press != p.drag.get()) {
            p.press = nullptr;
            p.eligibleForClick = false;
            e.pressObject = nullptr;
            e.eligibleForClick = false;
            ExecuteEvent<IPointerUpHandler>(press, "OnPointerUp",
                                            [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
        }
    }
    // Also runs in the frame of OnBeginDrag, so the movement that started the drag is not lost.
    ExecuteEvent<IDragHandler>(p.drag.get(), "OnDrag", [&](IDragHandler& h) { h.OnDrag(e); });
}

}  // namespace eng
