#include "game/ui/WindowsUI.h"

#include <algorithm>
#include <vector>

#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "game/ui/DragHandler.h"

namespace game {

namespace {

// Windows lie above the driving interface (0) and the map's window buttons (5), below the pause menu
// (50) and the open list of a drop-down; among themselves the one last brought forward is on top.
constexpr int kWindowsSortingOrder = 10;

}  // namespace

void WindowsUI::Awake() {
    dragHandler = world().FindObjectOfType<DragHandler>(true);
    // Taken at once too: a window opened this frame may be grabbed before it starts.
    _transform = GetComponent<eng::RectTransform>();
    // A layer of its own, so that a window comes in front of windows under other canvases too; a
    // window of a screen drawn above that band (the pause menu's) stays in its screen's layer, in
    // front of its siblings only.
    eng::Canvas* c = GetComponent<eng::Canvas>();
    const eng::Canvas* root = _transform ? _transform->rootCanvas() : nullptr;
    if (!c && root && root->sortingOrder < kWindowsSortingOrder) {
        c = gameObject().AddComponent<eng::Canvas>();
        c->overrideSorting = true;
        c->sortingOrder = kWindowsSortingOrder;
    }
    canvas_ = c;
}

void WindowsUI::OnEnable() {
    raiseWhenShown_ = true;
}

void WindowsUI::Update() {
    if (!raiseWhenShown_) return;
    raiseWhenShown_ = false;
    BringToFront();
}

void WindowsUI::BringToFront() {
    eng::Transform& t = transform();
    if (const eng::Transform* p = t.parent()) t.SetSiblingIndex(static_cast<int>(p->children().size()) - 1);
    eng::Canvas* own = canvas_.get();
    if (!own || !own->overrideSorting) return;
    // The windows' layers in their present order, this one last, numbered afresh from the base, so
    // the orders stay below the pause menu however often windows are raised.
    std::vector<eng::Canvas*> layers;
    for (WindowsUI* w : world().FindObjectsOfType<WindowsUI>(true))
        if (eng::Canvas* c = w->canvas_.get(); c && c != own && c->overrideSorting) layers.push_back(c);
    std::stable_sort(layers.begin(), layers.end(), [](const eng::Canvas* a, const eng::Canvas* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    layers.push_back(own);
    for (size_t i = 0; i < layers.size(); ++i)
        layers[i]->sortingOrder = kWindowsSortingOrder + static_cast<int>(i);
}

void WindowsUI::Start() {
    _transform = GetComponent<eng::RectTransform>();
    if (mustBeClosedAtStart) Close();
}

void WindowsUI::Close() {
    gameObject().SetActive(false);
}

eng::Vector2 WindowsUI::Pointer(const eng::PointerEvent& e) const {
    eng::RectTransform* r = _transform.get();
    eng::Canvas* c = r ? r->rootCanvas() : nullptr;
    const float scale = c ? c->scaleFactor() : 1.0f;
    return scale > 0 ? e.position / scale : e.position;
}

void WindowsUI::OnPointerDown(const eng::PointerEvent& e) {
    eng::RectTransform* r = _transform.get();
    if (!r) return;
    const eng::Vector2 p = Pointer(e) - r->anchoredPosition;
    MouseDragStartPos = {p.x, p.y, 0};
    BringToFront();
    if (DragHandler* h = dragHandler.get()) h->isDragging = true;
}

void WindowsUI::OnDrag(const eng::PointerEvent& e) {
    eng::RectTransform* r = _transform.get();
    if (!r) return;
    r->anchoredPosition = Pointer(e) - eng::Vector2{MouseDragStartPos.x, MouseDragStartPos.y};
}

void WindowsUI::OnPointerUp(const eng::PointerEvent&) {
    if (DragHandler* h = dragHandler.get()) h->isDragging = false;
}

void MobileWindow::Awake() {
    currentWindow = GetComponent<eng::RectTransform>();
    transform().SetLocalScale({windowSide, windowSide, windowSide});
}

}  // namespace game
