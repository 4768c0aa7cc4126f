/*
 * Finds the scene's DragHandler once in Awake, then raises its flag on press and lowers it on
 * release; without a handler both do nothing.
 */
#include "game/ui/SteeringDrag.h"

#include "engine/core/world.h"
#include "game/ui/DragHandler.h"

namespace game {

void SteeringDrag::Awake() {
    dragHandler = world().FindObjectOfType<DragHandler>(true);
}

void SteeringDrag::OnPointerDown(const eng::PointerEvent&) {
    if (DragHandler* h = dragHandler.get()) h->isDragging = true;
}

void SteeringDrag::OnPointerUp(const eng::PointerEvent&) {
    if (DragHandler* h = dragHandler.get()) h->isDragging = false;
}

}  // namespace game
