#pragma once
// One per map scene: whether a pointer is holding an interface element (the on-screen steering
// wheel, a window being dragged). The cameras leave touches alone while it is set, so one finger
// never both steers and turns the view.
#include "engine/core/object.h"

namespace game {

class DragHandler : public eng::Component {
public:
    bool isDragging = false;

    template <class V>
    void Reflect(V& v) {
        v("isDragging", isDragging);
    }
};

}  // namespace game
