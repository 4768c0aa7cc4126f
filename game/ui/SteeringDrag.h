#pragma once
// On the on-screen steering wheel (and the free camera's sticks): while a finger or the mouse holds
// it, the scene's drag flag is up, so the same finger never also turns the camera.
#include "engine/core/object.h"
#include "engine/core/ref.h"
#include "engine/ui/pointer.h"

namespace game {

class DragHandler;

class SteeringDrag : public eng::Component, public eng::IPointerDownHandler, public eng::IPointerUpHandler {
public:
    eng::Ref<DragHandler> dragHandler;

    template <class V>
    void Reflect(V&) {}

    void Awake() override;
    void OnPointerDown(const eng::PointerEvent& e) override;
    void OnPointerUp(const eng::PointerEvent& e) override;
};

}  // namespace game
