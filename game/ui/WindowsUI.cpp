#include "game/ui/WindowsUI.h"

#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "game/ui/DragHandler.h"

namespace game {

void WindowsUI::Awake() {
    dragHandler = world().FindObjectOfType<DragHandler>(true);
    // Taken at once too: a window opened this frame may be grabbed before it starts.
    _transform = GetComponent<eng::RectTransform>();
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
